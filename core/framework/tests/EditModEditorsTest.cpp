/*
 * Exercises the editors, pick lists and grid delegates that TEditMod makes, from typed text to
 * stored value and back to shown text. Editors made through an instance are expected to follow
 * later changes to its format, colours and lists, so several tests create the editor first and
 * change the instance afterwards. Grid tests open a cell, enter something, press a key or move the
 * focus, and call Settle before they look at the model. Some tests change state shared by the
 * whole process, such as the formula option, the holiday lists, the clipboard and the default
 * locale, and prepare it themselves before use.
 */
#include "KeyInput.h"
#include "EditMod.h"

#include "CommonState.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "Prompt.h"
#include "TestSupport.h"
#include "Tree.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

using zk::Currency;

// Lets a closed cell editor really disappear before a test looks for it. Views release their
// editors with deleteLater, and processEvents called outside a running event loop doesn't carry
// out such deletions, so they are sent explicitly in a second step; the null receiver means all
// objects.
void Settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The ARGB format keeps the alpha of the colour, which the test with a see-through picture depends
// on.
QImage Picture(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Encodes in memory, with the buffer writing straight into the returned array. PNG keeps the alpha
// channel, so transparency reaches the code under test.
QByteArray Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// ---------------------------------------------------------------------------
// Amounts

TEST(EditModCalcEdit, FormulasFollowTheUsersOptionOfTheMoment)
{
    // The option belongs to the whole process, so its value is remembered here and put back at the
    // end for the tests that follow.
    const bool old = CommonState().InupuFormula();
    TEditMod mod;
    std::unique_ptr<TMyCalcEdit> edit(mod.CreateCalcGaku(nullptr));
    for (const bool on : {true, false}) {
        CommonState().SetInupuFormula(on);
        // Clears the 36 left by the pass with formulas on. In the second pass "12*3" is refused
        // and the editor falls back to its last value, which must then be empty and not the old
        // result.
        edit->SetValue(std::nullopt);
        edit->setText(QStringLiteral("12*3"));
        EXPECT_EQ(edit->PostText(), on) << on;
        EXPECT_EQ(edit->Value(), on ? std::optional<Currency>(Currency::fromInt(36)) : std::nullopt) << on;
    }
    CommonState().SetInupuFormula(old);
}

// ---------------------------------------------------------------------------
// Numbers that are not money

TEST(EditModNumbers, TypingKeepsTheShapeOfANumber)
{
    // Each case holds a static factory, so no TEditMod instance is needed. The editor is made
    // without a parent and a unique_ptr owns it.
    struct Case {
        std::function<TNumberEdit*(QWidget*)> make;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {&TEditMod::CreateCalcQuantity, "1.5", "1.5"},
        {&TEditMod::CreateCalcQuantity, "1.2.3", "1.23"},   // one point only
        {&TEditMod::CreateCalcQuantity, "-2", "-2"},
        {&TEditMod::CreateCalcQuantity, "3a-", "3"},        // no letters, "-" only in front
        {&TEditMod::CreateCalcTax, "-8", "8"},              // a rate is never negative
        {&TEditMod::CreateCeTax, "1000", "100"},            // at most three characters
    };
    // A refused character is dropped and typing goes on: in "1.2.3" the second point is lost but
    // the 3 after it still arrives, which gives "1.23".
    for (const auto& c : cases) {
        std::unique_ptr<TNumberEdit> edit(c.make(nullptr));
        TypeText(edit.get(), QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown)) << c.typed;
    }
}

TEST(EditModNumbers, ValuesKeepTheirPrecisionAndLimits)
{
    // The value and the shown text are listed apart because display rounding must not reach the
    // value: a tax of 8.4 shows as "8" and still reads back as 8.4.
    struct Case {
        std::function<TNumberEdit*(QWidget*)> make;
        const char* text;
        std::optional<double> value;
        const char* shown;
    };
    const Case cases[] = {
        {&TEditMod::CreateCalcQuantity, "1.234567891", 1.2345679, "1.2345679"},  // 8 significant digits
        {&TEditMod::CreateCalcQuantity, "1,500", 1500, "1500"},
        {&TEditMod::CreateCalcQuantity, "  ", std::nullopt, ""},
        {&TEditMod::CreateCalcTax, "8.4", 8.4, "8"},  // shown without decimals
        {&TEditMod::CreateCalcTax, "10.55", 10.6, "11"},  // three digits kept
        {&TEditMod::CreateCeTax, "1234", 999, "999"},  // held at the maximum
        {&TEditMod::CreateCeQuantity, "0.25", 0.25, "0.25"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TNumberEdit> edit(c.make(nullptr));
        // QLineEdit cuts text set from code at its maximum length. The CeTax editor takes three
        // characters, so "1234" would become "123" and never reach the limit of 999 that the case
        // is about.
        edit->setMaxLength(32767);
        edit->setText(QString::fromUtf8(c.text));
        // Blank text is accepted too: PostText succeeds and the value becomes empty, unlike text
        // that is no number, which is refused below.
        ASSERT_TRUE(edit->PostText()) << c.text;
        // Ends the test on a mismatch, because the next check dereferences the value whenever the
        // case expects one.
        ASSERT_EQ(edit->Value().has_value(), c.value.has_value()) << c.text;
        if (c.value) EXPECT_DOUBLE_EQ(*edit->Value(), *c.value) << c.text;
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown)) << c.text;
    }
    // A text that is no number gives the last value back.
    std::unique_ptr<TNumberEdit> edit(TEditMod::CreateCalcQuantity(nullptr));
    // Gives the editor a value to fall back to. The "-." set next consists of characters a number
    // may contain but doesn't form one, so PostText fails and both value and text return to 2.
    edit->SetValue(2);
    edit->setText(QStringLiteral("-."));
    EXPECT_FALSE(edit->PostText());
    EXPECT_EQ(edit->Value(), 2.0);
    EXPECT_EQ(edit->text(), QStringLiteral("2"));
}

// ---------------------------------------------------------------------------
// Check boxes

TEST(EditModCheckBoxes, StoredValuesAndTheirMeaning)
{
    // The stored value is a QVariant because the same meaning can arrive as a number, a string, a
    // boolean or null.
    struct Case {
        const TCheckValues* values;
        QVariant stored;
        bool checked;
    };
    const Case cases[] = {
        {&TEditMod::CharBooleanValues(), 1, true},
        {&TEditMod::CharBooleanValues(), QStringLiteral("1"), true},
        {&TEditMod::CharBooleanValues(), 0, false},
        {&TEditMod::CharBooleanValues(), QVariant(), false},
        {&TEditMod::InvertCheckValues(), false, true},
        {&TEditMod::InvertCheckValues(), true, false},
        {&TEditMod::InvertCheckValues(), QVariant(), false},
    };
    // Each case is read twice, directly through the value table and through a box that uses it.
    // What the box gives back is the table's own value for the state, so the string "1" and the
    // number 1 come back alike, and a null comes back as ValueOf(false).
    for (const auto& c : cases) {
        EXPECT_EQ(c.values->IsChecked(c.stored), c.checked) << c.stored.toString().toStdString();
        TCheckValueBox box(*c.values);
        box.SetValue(c.stored);
        EXPECT_EQ(box.isChecked(), c.checked);
        EXPECT_EQ(box.Value(), c.values->ValueOf(c.checked));
    }
    EXPECT_EQ(TEditMod::InvertCheckValues().ValueOf(true), QVariant(false));
}

TEST(EditModCheckBoxes, CellsToggleTheirStoredValue)
{
    TEditMod mod;
    QStandardItemModel model(1, 2);
    model.setData(model.index(0, 0), 0);
    model.setData(model.index(0, 1), true);
    QTableView view;
    view.setModel(&model);
    // Setting a delegate doesn't hand over its ownership; the view passed as parent is what
    // deletes it.
    view.setItemDelegateForColumn(0, mod.CreateDelegate(TEditMod::ekCBCharBoolean, &view));
    view.setItemDelegateForColumn(1, mod.CreateDelegate(TEditMod::ekCBInvertCheck, &view));
    view.show();
    // The key goes to the view and not to an editor, since these cells are toggled in place. The
    // cell must be made current first, because the key acts on the current cell.
    auto toggle = [&](int column) {
        view.setCurrentIndex(model.index(0, column));
        PressKey(&view, Qt::Key_Space);
        Settle();
    };
    toggle(0);
    EXPECT_EQ(model.data(model.index(0, 0)), QVariant(1));
    toggle(0);
    EXPECT_EQ(model.data(model.index(0, 0)), QVariant(0));
    // The column starts with true, which means unchecked here, so one toggle checks it and stores
    // false.
    toggle(1);
    EXPECT_EQ(model.data(model.index(0, 1)), QVariant(false));  // inverted: checked is False
    // A cell that may not be edited stays as it is.
    model.item(0, 0)->setEditable(false);
    // The cell holds 0 from the second toggle; had this key worked, it would hold 1.
    toggle(0);
    EXPECT_EQ(model.data(model.index(0, 0)), QVariant(0));
    EXPECT_EQ(view.indexWidget(model.index(0, 1)), nullptr);  // no editor is opened
}

// ---------------------------------------------------------------------------
// Pictures

TEST(EditModImages, PicturesAreKeptAsJpeg)
{
    std::unique_ptr<TEditModImage> image(TEditMod::CreateImage(nullptr));
    int changes = 0;
    // Counts the signals over the whole test; the total is compared at the end.
    QObject::connect(image.get(), &TEditModImage::PictureChanged, [&] { ++changes; });

    // A half see-through PNG comes in as an opaque JPEG on white.
    QImage png = Picture(QSize(40, 30), QColor(0, 0, 255, 0));
    // The fill has alpha 0, so laying it on white must give nearly white. If the alpha were simply
    // dropped, the pixel would be pure blue with a grey value of 39, far below the 240 asked for.
    // The limit isn't 255 because JPEG is lossy.
    ASSERT_TRUE(image->SetPicture(Png(png)));
    // JPEG data starts with the bytes FF D8, so this shows that the PNG was converted and not just
    // stored.
    EXPECT_TRUE(image->Picture().startsWith("\xFF\xD8"));
    EXPECT_EQ(image->Image().size(), QSize(40, 30));
    EXPECT_GT(qGray(image->Image().pixel(20, 15)), 240);
    EXPECT_EQ(changes, 1);

    // Bytes that are no picture change nothing.
    const QByteArray before = image->Picture();
    EXPECT_FALSE(image->SetPicture(QByteArray("not a picture")));
    EXPECT_EQ(image->Picture(), before);

    // Stored JPEG bytes are kept as they are.
    const QByteArray jpeg = TEditModImage::ToJpeg(Picture(QSize(8, 8), Qt::red));
    // Compares whole byte arrays: encoding a JPEG a second time could change the bytes and lose
    // quality, so an equal array means the data was passed through.
    ASSERT_TRUE(image->SetPicture(jpeg));
    EXPECT_EQ(image->Picture(), jpeg);

    image->Clear();
    EXPECT_TRUE(image->IsEmpty());
    EXPECT_TRUE(image->Picture().isEmpty());
    // The PNG, the JPEG and Clear count one each; the refused bytes must not have raised the
    // signal.
    EXPECT_EQ(changes, 3);
}

TEST(EditModImages, PopupCommandsCutCopyPasteLoadAndSave)
{
    zk::test::TempFolder folder;
    std::unique_ptr<TEditModImage> image(TEditMod::CreateThumnailImage(nullptr));
    EXPECT_EQ(image->Caption(), QStringLiteral("画像を貼り付けます。"));
    // The clipboard is shared with whatever ran before, and a picture left there would enable the
    // paste command and spoil the first list.
    QApplication::clipboard()->clear();

    // Builds a new menu at each call, so the list shows what is possible with the picture and
    // clipboard of that moment. Separators are left out, which is why the sizes below count
    // commands only.
    auto enabled = [&] {
        std::unique_ptr<QMenu> menu(image->CreatePopupMenu(nullptr));
        QStringList on;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isEnabled()) on << a->text();
        return on;
    };
    EXPECT_EQ(enabled(), QStringList{QStringLiteral("読み込み(&L)...")});

    image->SetImage(Picture(QSize(20, 10), Qt::green));
    // Cutting has to fill the clipboard before it empties the editor; the two checks that follow
    // cover both halves.
    image->CutToClipboard();
    EXPECT_TRUE(image->IsEmpty());
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(20, 10));
    EXPECT_TRUE(enabled().contains(QStringLiteral("貼り付け(&P)")));
    image->PasteFromClipboard();
    EXPECT_EQ(image->Image().size(), QSize(20, 10));
    // With a picture in the editor and another on the clipboard, six commands are enabled, against
    // one at the start.
    EXPECT_EQ(enabled().size(), 6);

    // Save and load through the file chooser; a failure is told, not thrown.
    const QString file = folder.file(QStringLiteral("写真.jpg"));
    // The chooser takes the place of a file dialog, so Save and Load run without waiting for a
    // user.
    image->SetFileChooser([&](bool) { return file; });
    image->Save();
    std::unique_ptr<TEditModImage> other(TEditMod::CreateImage(nullptr));
    other->SetFileChooser([&](bool) { return file; });
    other->Load();
    // Equal bytes on both sides mean that neither saving nor loading encoded the picture again.
    EXPECT_EQ(other->Picture(), image->Picture());

    // Collects what would otherwise be shown to the user, for as long as the scope lives. The
    // missing file must lead to one message and leave the loaded picture alone.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    other->SetFileChooser([&](bool) { return folder.file(QStringLiteral("ない.jpg")); });
    other->Load();
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(other->Picture(), image->Picture());
    // LoadFromFile is the layer that throws, here because a folder can't be read as a picture,
    // while Load above turns the failure into a message.
    EXPECT_THROW(other->LoadFromFile(folder.path()), zk::Exception);
}

// ---------------------------------------------------------------------------
// Date editor

TEST(EditModDateEdit, TodayButtonAndTheLooksColours)
{
    // The holiday lists are global. An entry left for one of the days checked below could give it
    // another colour than its weekday does.
    HoliDayList.clear();
    HoliDayDic.clear();
    TEditMod mod;
    TEditModColors colors;
    colors.Holiday = QColor(200, 0, 50);
    colors.Saturday = QColor(0, 80, 200);
    mod.SetColors(colors);
    std::unique_ptr<TDateEditHoliday> edit(mod.CreateDateEdit(nullptr));
    // A date far from the present makes the click on the button visible; a new editor might
    // already show the current day.
    edit->setDate(QDate(2000, 1, 5));
    ASSERT_NE(edit->TodayButton(), nullptr);
    EXPECT_EQ(edit->TodayButton()->text(), QStringLiteral("今日"));
    edit->TodayButton()->click();
    EXPECT_EQ(edit->date(), QDate::currentDate());

    edit->ColourMonth(2024, 3);
    QCalendarWidget* calendar = edit->calendarWidget();
    EXPECT_EQ(calendar->dateTextFormat(QDate(2024, 3, 24)).foreground().color(), colors.Holiday);  // Sunday
    EXPECT_EQ(calendar->dateTextFormat(QDate(2024, 3, 23)).foreground().color(), colors.Saturday);
    // A change of look reaches the editors made before.
    colors.Saturday = QColor(10, 10, 10);
    mod.SetColors(colors);
    // The month is coloured again after the change, so this proves that the editor reads the new
    // colours, not that an open calendar repaints by itself.
    edit->ColourMonth(2024, 3);
    EXPECT_EQ(calendar->dateTextFormat(QDate(2024, 3, 23)).foreground().color(), colors.Saturday);
}

// ---------------------------------------------------------------------------
// Formats, colours and shared lists followed by what was made before

TEST(EditModFollow, BookDecimalsAndRedReachEditorsMadeBefore)
{
    TEditMod mod;
    std::unique_ptr<TMyCalcEdit> calc(mod.CreateCalcGaku(nullptr));
    std::unique_ptr<TMyCalcEdit> calcRo(mod.CreateCalcGakuReadOnly(nullptr));
    std::unique_ptr<TEditGakuReadOnly> red(mod.CreateEditGakuReadOnly(nullptr));
    std::unique_ptr<TEditGakuReadOnly> plain(mod.CreateCurrencyEditReadOnly(nullptr));
    // A raw amount counts ten-thousandths, so -12345000 is -1234.5. The half is useful twice: two
    // decimals show "-1,234.50", and none show "-1,235", rounded away from zero.
    const auto amount = Currency::fromRaw(-12345000);
    calc->SetValue(amount);
    calcRo->SetValue(amount);
    red->SetValue(amount);
    plain->SetValue(amount);
    // Comes after the values are set, so the editors have to write their text anew without being
    // given an amount again.
    mod.SetFormat(2);
    for (QLineEdit* e : std::initializer_list<QLineEdit*>{calc.get(), calcRo.get(), red.get(), plain.get()})
        EXPECT_EQ(e->text(), QStringLiteral("-1,234.50"));
    EXPECT_TRUE(calcRo->isReadOnly());

    TEditModColors colors;
    colors.RedFont = QColor(190, 20, 20);
    mod.SetColors(colors);
    EXPECT_EQ(red->TextColor(), colors.RedFont);
    // Both editors hold the same negative amount, but this one doesn't mark it in red and keeps
    // the ordinary text colour of the palette.
    EXPECT_EQ(plain->TextColor(), QApplication::palette().color(QPalette::WindowText));

    // Grid cells too.
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QVariant::fromValue(amount));
    QTableView view;
    view.setModel(&model);
    // The delegate is made while two decimals are in force and asked for its text after the change
    // to none, so a format copied at creation would fail.
    auto* delegate = mod.CreateDelegate(TEditMod::ekCalcGaku, &view);
    mod.SetFormat(0);
    EXPECT_EQ(delegate->displayText(model.data(model.index(0, 0)), QLocale()), QStringLiteral("-1,235"));
}

TEST(EditModFollow, SharedCardListsFollowEachSettingsLoad)
{
    TEditMod mod;
    // Made before any settings are loaded, so the list starts empty and must fill by itself when
    // SetDataSet is called.
    std::unique_ptr<QComboBox> cards(mod.CreateCmbCredit(nullptr));
    EXPECT_EQ(cards->count(), 0);
    // Varies only the code and the name, so the rows all fall into the same credit group with the
    // same flags.
    auto row = [](int code, const char* name) {
        return TEditModHimokuRow{code, QString::fromUtf8(name), TEditMod::CreditBunrui, false, true, false};
    };
    mod.SetDataSet({row(20, "カードB"), row(10, "カードA"), row(30, "カードC")});
    ASSERT_EQ(cards->count(), 3);
    cards->setCurrentIndex(2);  // カードC
    // A reload that drops カードA keeps カードC chosen; one that drops カードC falls back to the first.
    mod.SetDataSet({row(20, "カードB"), row(30, "カードC")});
    // The chosen card has moved from index 2 to index 1, so keeping the bare index would have lost
    // it.
    EXPECT_EQ(cards->currentText(), QStringLiteral("カードC"));
    mod.SetDataSet({row(20, "カードB")});
    EXPECT_EQ(cards->currentText(), QStringLiteral("カードB"));

    // A grid column names its codes from the list of the moment.
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), 40);
    // The model is the parent here and deletes the delegate, as no view takes part in this test.
    auto* delegate = qobject_cast<TEditModCheckingDelegate*>(mod.CreateDelegate(TEditMod::ekCmbCredit, &model));
    ASSERT_NE(delegate, nullptr);
    // A code that the list doesn't know is shown as its number, so the cell isn't blank before the
    // name is loaded.
    EXPECT_EQ(delegate->CellText(model.index(0, 0)), QStringLiteral("40"));
    mod.SetDataSet({row(40, "カードD")});
    EXPECT_EQ(delegate->CellText(model.index(0, 0)), QStringLiteral("カードD"));
}

// ---------------------------------------------------------------------------
// Tool-bar forms of the pick lists

TEST(EditModToolBar, FillersAndCodesThroughToolBarItems)
{
    // Plain functions replace the database: one returns a marker text as the query, and the next
    // ignores it and answers with two fixed rows.
    TEditModSources sources;
    sources.MakeHimokuSql = [](THimokuListType, TSyuSiIdo, TKariKasi, bool) { return QStringLiteral("HIMOKU"); };
    sources.RunCodeNameSql = [](const QString&) {
        return std::vector<std::pair<int, QString>>{{101, QStringLiteral("食費")}, {102, QStringLiteral("住居費")}};
    };
    sources.CodeOfName = [](int, const QString&) { return -1; };
    TEditMod mod(sources);
    QToolBar bar;
    // The tool bar wraps the widget in an action and takes ownership of it. The action is what the
    // calls below receive, so they must find the widget behind it.
    QAction* comboItem = bar.addWidget(new QComboBox);
    QAction* editItem = bar.addWidget(new QLineEdit);
    mod.SetHimokuCombo(comboItem, hlList, ssDeru, true, kkNon, false);
    QComboBox* combo = TEditMod::ComboOf(comboItem);
    ASSERT_NE(combo, nullptr);
    // Two rows make three entries because an extra one stands in front. Index 2 is therefore the
    // second row, with code 102.
    EXPECT_EQ(combo->count(), 3);
    combo->setCurrentIndex(2);
    EXPECT_EQ(mod.GetComboCode(comboItem, TEditMod::lkHimoku), 102);
    EXPECT_EQ(mod.GetComboCode(editItem, TEditMod::lkHimoku), -1);
    // A tree picker on the tool bar answers as itself.
    auto* picker = new THimokuTreePicker;
    QAction* pickerItem = bar.addWidget(picker);
    // A picker with nothing chosen answers 0, whereas the line edit above answers -1, so callers
    // have to tell the two apart.
    EXPECT_EQ(mod.GetComboCode(pickerItem, TEditMod::lkHimoku), 0);
}

TEST(EditModPickList, LookupListsAreSharedByTheirCombos)
{
    TEditModSources sources;
    // The query function below captures this vector by reference, so a person added later appears
    // at the next refill and not before.
    std::vector<std::pair<int, QString>> persons{{3, QStringLiteral("太郎")}};
    sources.MakePersonSql = [] { return QStringLiteral("PERSON"); };
    sources.RunCodeNameSql = [&](const QString&) { return persons; };
    TEditMod mod(sources);
    TEditModCodeNameModel* list = mod.NewLookupList();
    std::unique_ptr<QComboBox> a(TEditMod::CreateLookupCombo(nullptr, list));
    std::unique_ptr<QComboBox> b(TEditMod::CreateLookupCombo(nullptr, list));
    // Only the first combo is named here, but the filling goes into the list model that both
    // combos show.
    mod.SetPersonLookupCombo(a.get(), true);
    EXPECT_EQ(b->count(), 2);  // the other combo shows the refilled list
    EXPECT_EQ(b->itemText(0), QStringLiteral("すべて"));
    EXPECT_EQ(a->currentIndex(), 0);
    persons.emplace_back(4, QStringLiteral("花子"));
    // Chooses the person with code 3 in the second combo, just before the list is refilled
    // underneath it.
    b->setCurrentIndex(1);
    mod.SetPersonLookupList(list, false);
    // With the flag off, the leading entry stays but is blank, so the persons still begin at index
    // 1.
    EXPECT_EQ(a->itemText(0), QString());
    EXPECT_EQ(b->currentText(), QStringLiteral("太郎"));  // its code stays chosen
    EXPECT_EQ(mod.GetComboCode(b.get(), TEditMod::lkPerson), 3);
}

// ---------------------------------------------------------------------------
// Grid cells of the editor kinds

TEST(EditModDelegates, CellsOfEachKindReadAndRefuse)
{
    TEditMod mod;
    QStandardItemModel model(1, 1);
    QTableView view;
    view.setModel(&model);
    view.show();
    QStringList reports;
    // A case runs from the stored value through an action on the open editor to the value expected
    // in the model. If the input is refused, stillEditing is true and the value after equals the
    // one before.
    struct Case {
        TEditMod::TEditorKind kind;
        QVariant before;
        std::function<void(QWidget*)> type;
        QVariant after;
        bool stillEditing;
        QString shown;
    };
    // Makes the action for a text. The returned function keeps just the pointer, which is enough
    // because the callers pass string literals.
    const auto typing = [](const char* text) {
        return [text](QWidget* editor) {
            // A combo gets the whole text at once, while a line edit is cleared and typed into, so
            // its rules for single characters take part as well.
            if (auto* combo = qobject_cast<QComboBox*>(editor))
                combo->setEditText(QString::fromUtf8(text));
            else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
                line->clear();
                TypeText(line, QString::fromUtf8(text));
            }
        };
    };
    // The two month cases belong together: "2024/3" is stored as the first day of that month, and
    // "2024/13" names no month, so the cell keeps January 2020 and stays open. An emptied quantity
    // is stored as an invalid QVariant and not as 0.
    const Case cases[] = {
        {TEditMod::ekCalcQuantity, 1.0, typing("2.5"), 2.5, false, "2.5"},
        {TEditMod::ekCalcTax, 10.0, typing("8"), 8.0, false, "8"},
        {TEditMod::ekCalcQuantity, 1.0, typing(""), QVariant(), false, ""},
        {TEditMod::ekCmbNenGetu, QDate(2020, 1, 1), typing("2024/3"), QDate(2024, 3, 1), false, "2024年3月"},
        {TEditMod::ekCmbNenGetu, QDate(2020, 1, 1), typing("2024/13"), QDate(2020, 1, 1), true, "2020年1月"},
        {TEditMod::ekEdBikou, QString(), typing("メモ"), QStringLiteral("メモ"), false, "メモ"},
        {TEditMod::ekDateEdit, QDate(2024, 3, 20),
         [](QWidget* e) { static_cast<QDateEdit*>(e)->setDate(QDate(2024, 4, 1)); }, QDate(2024, 4, 1), false,
         "2024/04/01"},
        {TEditMod::ekCmbMark, 0, [](QWidget* e) { static_cast<QComboBox*>(e)->setCurrentIndex(3); }, 3, false,
         "重要"},
    };
    for (const auto& c : cases) {
        // The list is shared by all the cases, so messages from an earlier one must be dropped
        // first.
        reports.clear();
        auto* delegate = mod.CreateDelegate(c.kind, &view);
        if (auto* d = qobject_cast<TEditModCheckingDelegate*>(delegate))
            d->SetErrorReport([&](const QString& m) { reports << m; });
        view.setItemDelegate(delegate);
        const QModelIndex index = model.index(0, 0);
        model.setData(index, c.before);
        // The old value is in the model before the editor opens, since the editor loads its
        // content from there.
        view.edit(index);
        QWidget* editor = view.indexWidget(index);
        // Ends the test if no editor opened, as the action of the case would use the null pointer.
        // The delegate isn't lost then, because the view is its parent.
        ASSERT_NE(editor, nullptr) << c.kind;
        c.type(editor);
        PressKey(editor, Qt::Key_Return);
        Settle();
        EXPECT_EQ(view.indexWidget(index) != nullptr, c.stillEditing) << c.kind;
        EXPECT_EQ(model.data(index), c.after) << c.kind;
        // Holds for the refused month too: that cell waits in silence, without a message.
        EXPECT_TRUE(reports.isEmpty()) << c.kind;
        auto* checking = qobject_cast<TEditModCheckingDelegate*>(delegate);
        ASSERT_NE(checking, nullptr);
        if (!c.stillEditing) EXPECT_EQ(checking->CellText(index), c.shown) << c.kind;
        if (c.stillEditing) {
            // A refused entry leaves its editor open. It has to be closed here, or it would still
            // sit on the same cell when the next case starts with another delegate.
            view.closePersistentEditor(index);
            view.setCurrentIndex(QModelIndex());
            Settle();
        }
        // The view lets go of the delegate before it is deleted. Deleting it also takes it off the
        // view's list of children, so it isn't deleted twice.
        view.setItemDelegate(nullptr);
        delete delegate;
    }
}

TEST(EditModDelegates, WithoutAReportTheRefusalIsShownToTheUser)
{
    TEditMod mod;
    // No error report is set on the delegate in this test, so the refusal has to come through the
    // prompt, which the scope redirects to this object.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QVariant::fromValue(Currency::fromInt(5)));
    QTableView view;
    view.setModel(&model);
    view.setItemDelegate(mod.CreateDelegate(TEditMod::ekCalcGaku, &view));
    view.show();
    view.edit(model.index(0, 0));
    auto* editor = view.findChild<TMyCalcEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("99999999999999*2"));
    PressKey(editor, Qt::Key_Return);
    Settle();
    // One message for one press of Return; the refused text leaves the editor open and the stored
    // 5 untouched.
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_NE(view.indexWidget(model.index(0, 0)), nullptr);
    EXPECT_EQ(model.data(model.index(0, 0)).value<Currency>(), Currency::fromInt(5));
    // An amount that can be accepted lets the editor close, so no refused text is left in an open
    // cell when the view is destroyed.
    editor->setText(QStringLiteral("6"));
    PressKey(editor, Qt::Key_Return);
    Settle();
}

TEST(EditModDelegates, LeavingABadCellForAnotherControlIsToldOnceAndTheCellWaits)
{
    TEditMod mod;
    // A real window with two controls is needed, because the subject is focus passing from the
    // cell to a neighbour.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QTableView;
    auto* other = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(other);
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QVariant::fromValue(Currency::fromInt(5)));
    view->setModel(&model);
    auto* delegate = static_cast<TEditModCheckingDelegate*>(mod.CreateDelegate(TEditMod::ekCalcGaku, view));
    QStringList reports;
    delegate->SetErrorReport([&](const QString& m) { reports << m; });
    view->setItemDelegate(delegate);
    window.show();
    // Focus is only effective in the active window; without this step the focus calls below might
    // be remembered but not carried out.
    QApplication::setActiveWindow(&window);
    view->setFocus();
    view->edit(model.index(0, 0));
    auto* editor = view->findChild<TMyCalcEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->setText(QStringLiteral("99999999999999*2"));
    // Moves the focus as a mouse click would. No key is pressed, so leaving the cell is the only
    // thing that can trigger the check.
    other->setFocus(Qt::MouseFocusReason);
    Settle();
    // Putting the focus back causes further focus events, which must not repeat the message.
    EXPECT_EQ(reports.size(), 1);
    EXPECT_NE(view->indexWidget(model.index(0, 0)), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), editor);  // back to mend the amount
    EXPECT_EQ(model.data(model.index(0, 0)).value<Currency>(), Currency::fromInt(5));
    // A mended amount leaves the same way and is written.
    editor->setText(QStringLiteral("7"));
    other->setFocus(Qt::MouseFocusReason);
    Settle();
    EXPECT_EQ(reports.size(), 1);
    EXPECT_EQ(view->indexWidget(model.index(0, 0)), nullptr);
    EXPECT_EQ(model.data(model.index(0, 0)).value<Currency>(), Currency::fromInt(7));
}

// ---------------------------------------------------------------------------
// Category tree picker pictures and drop-down

struct PickerBook {
    // The tree stores the addresses of these records. A deque leaves its elements in place when
    // more are added at the end, while a vector could move them. Being declared before the tree,
    // the records also outlive it.
    std::deque<THimokuData> data;
    TTree tree;
    // Stores the record first and then hangs its address into the tree. The returned node can
    // serve as the parent of the next level.
    TNode* Add(TNode* parent, int code, const char* name, int type, TBunrui1 bu1)
    {
        THimokuData& h = data.emplace_back();
        h.Code = code;
        h.DataName = QString::fromUtf8(name);
        h.NodeType = THimokuNodeType(type);
        h.Bunrui1 = bu1;
        h.Visible = true;
        return tree.AddChildObject(parent, &h);
    }
    PickerBook()
    {
        // Builds three levels: the classification 支出 holds the group 食費 and the single category
        // 住居費, and the group holds 外食 and 食材. The tests reach entries by child index, so the order
        // of these calls matters.
        TNode* deru = Add(tree.TopNode(), 2, "支出", 40, bu1Deru);
        TNode* food = Add(deru, 100, "食費", 50, bu1Deru);
        Add(food, 101, "外食", 60, bu1Deru);
        Add(food, 102, "食材", 60, bu1Deru);
        Add(deru, 103, "住居費", 60, bu1Deru);
    }
};

TEST(EditModTreePicker, PicturesFollowKindOpenStateAndChoice)
{
    PickerBook book;
    TEditMod mod;
    THimokuTreePicker picker;
    mod.SetTreeCombo(&picker, ssDeru, TBunrui1Set{}, true, &book.tree);
    QTreeWidget* tree = picker.Tree();
    // The picker puts a root of its own above the book's tree, so the classification is the first
    // child of that root and not a top-level item.
    QTreeWidgetItem* all = tree->topLevelItem(0);
    QTreeWidgetItem* deru = all->child(0);
    QTreeWidgetItem* food = deru->child(0);
    QTreeWidgetItem* eat = food->child(0);
    // Reads the picture's number from the item's data, because an icon itself can't be compared
    // easily. The checks expect 0 for a closed group and 1 for an open one, and 2 for a category
    // and 3 for the chosen one.
    auto icon = [](QTreeWidgetItem* item) { return item->data(0, THimokuTreePicker::IconRole).toInt(); };
    EXPECT_EQ(icon(deru), 6);  // a classification, open
    EXPECT_EQ(icon(food), 1);  // a group, open
    EXPECT_EQ(icon(eat), 2);
    EXPECT_FALSE(eat->icon(0).isNull());
    food->setExpanded(false);
    EXPECT_EQ(icon(food), 0);

    // Clicking an entry in the drop-down chooses it and closes the list.
    picker.show();
    picker.ShowPopup();
    EXPECT_TRUE(picker.PopupVisible());
    food->setExpanded(true);
    // Sends the signal directly, so the test needs no mouse position and doesn't depend on the
    // layout of the list.
    emit tree->itemClicked(eat, 0);
    EXPECT_FALSE(picker.PopupVisible());
    EXPECT_EQ(picker.Text(), QStringLiteral("外食"));
    EXPECT_EQ(icon(eat), 3);
    EXPECT_EQ(mod.GetComboCode(&picker, TEditMod::lkHimoku), 101);
    TEditMod::SelectTreeViewNode(&picker, QStringLiteral("住居費"));
    // Choosing another entry by name must also take the mark off the earlier one, which goes from
    // 3 back to 2.
    EXPECT_EQ(icon(eat), 2);
    // An entry that goes away leaves no choice behind.
    QTreeWidgetItem* chosen = picker.Selected();
    ASSERT_NE(chosen, nullptr);
    // Deleting an item removes it from its tree widget. A picker that kept the bare pointer would
    // now refer to freed memory, so it has to notice the removal and report no choice.
    delete chosen;
    EXPECT_EQ(picker.Selected(), nullptr);
    EXPECT_EQ(picker.Text(), QString());
}

// ---------------------------------------------------------------------------
// A small form with the shared editors, for a reviewer

TEST(EditModPictures, SmallFormWithTheSharedEditors)
{
    // Amounts are shown without decimals in the pictures, and the setting is made before the
    // editors are created.
    FormatSettings().CurrencyDecimals = 0;
    // The program runs in Japanese (the calendar's month and day names).
    const QLocale oldLocale;
    // The locale object above was built from the default in force until now, so it can bring that
    // default back at the end.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    HoliDayList.clear();
    HoliDayDic.clear();
    // The dictionary holds pointers to records in the list. The record is therefore stored first
    // and its address taken from the list, since the local one is gone when the function returns.
    auto addDay = [](const QDate& d) {
        THoliDayRec rec;
        rec.RecDate = d;
        rec.HoliDayType = THoliDaySet{hdPublic};
        HoliDayList.push_back(rec);
        HoliDayDic.insert(d, &HoliDayList.back());
    };
    addDay(QDate(2024, 3, 20));  // the vernal equinox day
    // Declared before the form, so the tree outlives the picker that shows it.
    PickerBook book;
    TEditMod mod;
    mod.SetDataSet({{126, QStringLiteral("ショッピングカード"), TEditMod::CreditBunrui, false, true, false}});

    QWidget form;
    form.setWindowTitle(QStringLiteral("共有の編集部品"));
    auto* grid = new QGridLayout(&form);
    auto* left = new QFormLayout;
    auto* right = new QFormLayout;
    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);

    // The editors get the form as parent and are deleted with it, so no smart pointers are used
    // here.
    TMyCalcEdit* gaku = mod.CreateCalcGaku(&form);
    gaku->SetValue(Currency::fromInt(12800));
    TEditGakuReadOnly* zan = mod.CreateEditGakuReadOnly(&form);
    zan->SetValue(Currency::fromInt(-4500));
    TNumberEdit* quantity = TEditMod::CreateCalcQuantity(&form);
    quantity->SetValue(1.5);
    TNumberEdit* tax = TEditMod::CreateCalcTax(&form);
    tax->SetValue(10);
    TDateEditHoliday* date = mod.CreateDateEdit(&form);
    date->setDate(QDate(2024, 3, 20));
    auto* nenGetu = new TCmbNenGetu(&form);
    nenGetu->setEditText(QStringLiteral("2024年3月"));
    QComboBox* mark = TEditMod::CreateCmbMark(&form);
    mark->setCurrentIndex(2);
    QComboBox* card = mod.CreateCmbCredit(&form);
    QComboBox* payKind = mod.CreateCmbCreditPayKind(&form);
    payKind->setCurrentIndex(1);
    QLineEdit* bikou = TEditMod::CreateEdBikou(&form);
    bikou->setText(QStringLiteral("スーパーで特売"));
    auto* picker = new THimokuTreePicker(&form);
    mod.SetTreeCombo(picker, ssDeru, TBunrui1Set{}, true, &book.tree);
    TEditMod::SelectTreeViewNode(picker, QStringLiteral("外食"));
    TCheckValueBox* check = TEditMod::CreateCBCharBoolean(&form);
    check->setText(QStringLiteral("集計に含める"));
    check->SetValue(1);

    left->addRow(QStringLiteral("金額"), gaku);
    left->addRow(QStringLiteral("残高"), zan);
    left->addRow(QStringLiteral("数量"), quantity);
    left->addRow(QStringLiteral("税率"), tax);
    left->addRow(QStringLiteral("日付"), date);
    left->addRow(QStringLiteral("年月"), nenGetu);
    left->addRow(QString(), check);
    right->addRow(QStringLiteral("費目"), picker);
    right->addRow(QStringLiteral("カード"), card);
    right->addRow(QStringLiteral("支払方法"), payKind);
    right->addRow(QStringLiteral("マーク"), mark);
    right->addRow(QStringLiteral("備考"), bikou);

    QPlainTextEdit* memo = TEditMod::CreateMemo(&form);
    memo->setPlainText(QStringLiteral("日記のメモ\n二行目"));
    memo->setFixedHeight(70);
    TRichEditBox* rich = TEditMod::CreateRitchEdit(&form);
    rich->setHtml(QStringLiteral("<b>太字</b>と<span style='color:#c00000'>赤い字</span>の書式付きメモ"));
    rich->setFixedHeight(70);
    TEditModImage* thumb = TEditMod::CreateThumnailImage(&form);
    thumb->setFixedSize(120, 70);
    TEditModImage* image = TEditMod::CreateImage(&form);
    // A QImage made from size and format has undefined pixels, so the gradient below has to cover
    // its whole area.
    QImage sample(160, 100, QImage::Format_RGB32);
    {
        // The painter lives in its own block and finishes at the brace, before the image is handed
        // to the editor.
        QPainter p(&sample);
        QLinearGradient g(0, 0, 160, 100);
        g.setColorAt(0, QColor(0x60, 0xA0, 0xE0));
        g.setColorAt(1, QColor(0xF0, 0xD0, 0x60));
        p.fillRect(sample.rect(), g);
        p.setBrush(Qt::white);
        p.drawEllipse(QRect(55, 25, 50, 50));
    }
    image->SetImage(sample);
    image->setFixedSize(120, 70);
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(memo, 1);
    pictures->addWidget(rich, 1);
    pictures->addWidget(thumb);
    pictures->addWidget(image);
    grid->addLayout(pictures, 1, 0, 1, 2);

    // A grid with the cell kinds.
    auto* model = new QStandardItemModel(2, 6, &form);
    model->setHorizontalHeaderLabels({QStringLiteral("金額"), QStringLiteral("数量"), QStringLiteral("日付"),
                                      QStringLiteral("マーク"), QStringLiteral("確認"), QStringLiteral("支払")});
    // The columns follow the order of the header labels above and of the editor kinds below. A
    // value's type must suit its column: a QDate in the third, where ekDateEdit works, and a
    // Currency in the first.
    const QVariant rows[2][6] = {
        {QVariant::fromValue(Currency::fromInt(1980)), 2.0, QDate(2024, 3, 20), 0, 1, int(pkNextMonth)},
        {QVariant::fromValue(Currency::fromInt(-300)), 0.5, QDate(2024, 3, 23), 3, 0, int(pkBunkatu)},
    };
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 6; ++c) model->setData(model->index(r, c), rows[r][c]);
    auto* view = new QTableView(&form);
    view->setModel(model);
    const TEditMod::TEditorKind kinds[] = {TEditMod::ekCalcGaku, TEditMod::ekCalcQuantity, TEditMod::ekDateEdit,
                                           TEditMod::ekCmbMark, TEditMod::ekCBCharBoolean, TEditMod::ekCmbPayKind};
    // One delegate per column, each with the view as parent and so deleted with it.
    for (int c = 0; c < 6; ++c) view->setItemDelegateForColumn(c, mod.CreateDelegate(kinds[c], view));
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setFixedHeight(84);
    grid->addWidget(view, 2, 0, 1, 2);

    form.resize(640, 380);
    form.show();
    // Pending layout and paint events are worked off first, so the picture shows the finished
    // form.
    Settle();
    const QString file = QDir(zk::test::outputFolder()).filePath(QStringLiteral("edit-resources.png"));
    ASSERT_TRUE(form.grab().save(file));
    // The negative balance is drawn in the red of the look.
    EXPECT_EQ(zan->TextColor(), mod.Colors().RedFont);
    EXPECT_EQ(picker->Text(), QStringLiteral("外食"));

    // The date editor's drop-down with the today button, alone.
    // Its size leaves room for the button below the last week.
    date->calendarWidget()->setSelectedDate(QDate(2024, 3, 13));
    date->ColourMonth(2024, 3);
    QWidget* popup = date->calendarWidget()->window();
    // The window is shown directly and not by opening the editor's drop-down, so it has to be
    // brought to its preferred size here.
    popup->resize(popup->sizeHint());
    popup->show();
    Settle();
    // Serves as a measure only and is never shown. With hints of, say, 180 for a plain calendar
    // and 24 for the button, the editor's calendar must be at least 204 high, or the button would
    // cover the last week.
    QCalendarWidget plainCalendar;
    EXPECT_GE(date->calendarWidget()->height(),
              plainCalendar.sizeHint().height() + date->TodayButton()->sizeHint().height());
    EXPECT_TRUE(popup->grab().save(
        QDir(zk::test::outputFolder()).filePath(QStringLiteral("edit-resources-calendar.png"))));
    popup->hide();

    // The category picker's drop-down.
    picker->ShowPopup();
    // The drop-down is a window of its own, and its events must be handled before it is grabbed.
    Settle();
    EXPECT_TRUE(picker->PopupVisible());
    EXPECT_TRUE(picker->Tree()->window()->grab().save(
        QDir(zk::test::outputFolder()).filePath(QStringLiteral("edit-resources-tree.png"))));
    picker->HidePopup();
    // The default locale and the holiday lists are global, so they are reset for the tests that
    // run later in the same process. List and dictionary are cleared together because one points
    // into the other.
    QLocale::setDefault(oldLocale);
    HoliDayList.clear();
    HoliDayDic.clear();
}

}  // namespace
