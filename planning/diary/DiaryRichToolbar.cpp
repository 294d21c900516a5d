/*
 * Builds a format bar whose buttons and boxes change the rich text of one editor, and reads the
 * format at the cursor back into them. Character changes go through merge, paragraph changes
 * through setAlignment and setBullets, and each marks the document as modified. Setting a control
 * from code can fire the same signal as a user's click, so Reset and SyncFromSelection raise
 * FGuard and the handlers test it through canChange. StartEditor resets the bar and the starting
 * font once per editor; a repeated call with the same one leaves its text alone.
 */
#include "DiaryRichToolbar.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

#include <cmath>

namespace {

// Black has to stay first: Reset selects index 0 as the plain colour, and StartEditor takes the
// starting text colour from that entry.
const struct {
    const char* name;
    QRgb rgb;
} kColours[] = {{"黒", 0x000000}, {"赤", 0xFF0000}, {"緑", 0x008000}, {"青", 0x0000FF}, {"黄", 0xFFFF00},
                {"紫", 0x800080}, {"水色", 0x00FFFF}, {"灰色", 0x808080}, {"白", 0xFFFFFF}};

QIcon swatch(const QColor& c)
{
    QPixmap p(12, 12);
    p.fill(c);
    return QIcon(p);
}

// Indexed like ActAlign: left, right, centre, justify. AlignAbsolute keeps left and right from
// being swapped in right-to-left text.
const Qt::Alignment kAlign[4] = {Qt::AlignLeft | Qt::AlignAbsolute, Qt::AlignRight | Qt::AlignAbsolute,
                                 Qt::AlignHCenter, Qt::AlignJustify};

}  // namespace

TDiaryRichToolbar::TDiaryRichToolbar(QWidget* parent) : QToolBar(QStringLiteral("edit"), parent)
{
    setObjectName(QStringLiteral("BarEdit"));
    CmbFontName = new QFontComboBox(this);
    CmbFontName->setObjectName(QStringLiteral("CmbFontName"));
    CmbFontName->setEditable(false);
    addWidget(CmbFontName);
    CmbFontSize = new QComboBox(this);
    CmbFontSize->setObjectName(QStringLiteral("CmbFontSize"));
    CmbFontSize->setEditable(true);
    for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72}) CmbFontSize->addItem(QString::number(s));
    CmbFontSize->setMinimumContentsLength(3);
    addWidget(CmbFontSize);
    const auto toggle = [this](const char* name, const QString& text) {
        QAction* a = addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        return a;
    };
    ActBold = toggle("ActBold", QStringLiteral("B"));
    ActItalic = toggle("ActItalic", QStringLiteral("I"));
    ActStrikeOut = toggle("ActStrikeOut", QStringLiteral("S"));
    ActUnderline = toggle("ActUnderline", QStringLiteral("U"));
    // One font is reused for the four captions, so each attribute is switched off again before the
    // next is set; otherwise the underline button would also be bold, italic and struck out.
    QFont f = font();
    f.setBold(true);
    ActBold->setFont(f);
    f.setBold(false);
    f.setItalic(true);
    ActItalic->setFont(f);
    f.setItalic(false);
    f.setStrikeOut(true);
    ActStrikeOut->setFont(f);
    f.setStrikeOut(false);
    f.setUnderline(true);
    ActUnderline->setFont(f);
    CmbColor = new QComboBox(this);
    CmbColor->setObjectName(QStringLiteral("CmbColor"));
    for (const auto& c : kColours) CmbColor->addItem(swatch(QColor(c.rgb)), QString::fromUtf8(c.name), QColor(c.rgb));
    addWidget(CmbColor);
    ActBackColor = addAction(QStringLiteral("背景色"));
    ActBackColor->setObjectName(QStringLiteral("ActBackColor"));
    ActTextColor = addAction(QStringLiteral("文字色"));
    ActTextColor->setObjectName(QStringLiteral("ActTextColor"));
    ActBullets = toggle("ActBullets", QStringLiteral("・"));
    // An action group is exclusive by default, so checking one alignment unchecks the other three.
    // The handlers hang on triggered, which setChecked does not emit, so filling the bar never
    // realigns the text and needs no guard here.
    auto* group = new QActionGroup(this);
    const char* alignNames[4] = {"ActAlignLeft", "ActAlignRight", "ActAlignCenter", "ActAlignJustify"};
    const char* alignTexts[4] = {"左", "右", "中", "均"};
    for (int i = 0; i < 4; ++i) {
        ActAlign[i] = toggle(alignNames[i], QString::fromUtf8(alignTexts[i]));
        group->addAction(ActAlign[i]);
        connect(ActAlign[i], &QAction::triggered, this, [this, i] { setAlignment(i); });
    }
    ChooseColor = [this](const QColor& current, const QString& title) {
        return QColorDialog::getColor(current, this, title);
    };

    // toggled also fires when setChecked changes the state from code, hence the canChange test.
    // Without it, moving the cursor onto bold text would write bold back and mark the page as
    // modified.
    connect(ActBold, &QAction::toggled, this, [this](bool on) {
        if (!canChange()) return;
        merge([on](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); }, false);
    });
    connect(ActItalic, &QAction::toggled, this, [this](bool on) {
        if (!canChange()) return;
        merge([on](QTextCharFormat& f) { f.setFontItalic(on); }, true);
    });
    connect(ActUnderline, &QAction::toggled, this, [this](bool on) {
        if (!canChange()) return;
        merge([on](QTextCharFormat& f) { f.setFontUnderline(on); }, true);
    });
    connect(ActStrikeOut, &QAction::toggled, this, [this](bool on) {
        if (!canChange()) return;
        merge([on](QTextCharFormat& f) { f.setFontStrikeOut(on); }, true);
    });
    // The index is -1 when SyncFromSelection finds a text colour outside the list; that must not
    // recolour the text.
    connect(CmbColor, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!canChange() || index < 0) return;
        const QColor c = CmbColor->itemData(index).value<QColor>();
        if (!c.isValid()) return;
        merge([c](QTextCharFormat& f) { f.setForeground(c); }, true);
    });
    // A size taken when chosen or confirmed, not at every key typed into the box.
    connect(CmbFontSize, &QComboBox::textActivated, this, [this](const QString& text) {
        if (!canChange()) return;
        bool ok = false;
        const int size = text.trimmed().toInt(&ok);
        if (!ok || size <= 0) return;
        merge([size](QTextCharFormat& f) { f.setFontPointSize(size); }, true);
    });
    connect(CmbFontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        if (!canChange()) return;
        const QString family = font.family();
        merge([family](QTextCharFormat& f) { f.setFontFamilies(QStringList{family}); }, true);
    });
    connect(ActBackColor, &QAction::triggered, this, [this] {
        if (!m_editor) return;
        const QColor c = ChooseColor(m_editor->currentCharFormat().background().color(), QStringLiteral("背景色"));
        if (c.isValid()) merge([c](QTextCharFormat& f) { f.setBackground(c); }, true);
    });
    connect(ActTextColor, &QAction::triggered, this, [this] {
        if (!m_editor) return;
        const QColor c = ChooseColor(m_editor->currentCharFormat().foreground().color(), QStringLiteral("文字色"));
        if (c.isValid()) merge([c](QTextCharFormat& f) { f.setForeground(c); }, true);
    });
    connect(ActBullets, &QAction::triggered, this, [this](bool on) { setBullets(on); });
    Reset(font().family(), 9);
}

void TDiaryRichToolbar::SetEditor(QTextEdit* editor) { m_editor = editor; }

// The previous guard value is restored rather than set to false, so a caller that already holds
// the guard keeps it after the call.
void TDiaryRichToolbar::Reset(const QString& fontName, int fontSize)
{
    const bool was = FGuard;
    FGuard = true;
    for (QAction* a : {ActBold, ActItalic, ActStrikeOut, ActUnderline, ActBullets}) a->setChecked(false);
    CmbFontName->setCurrentFont(QFont(fontName));
    CmbFontSize->setCurrentText(QString::number(fontSize));
    CmbColor->setCurrentIndex(0);
    ActAlign[0]->setChecked(true);
    FGuard = was;
}

// m_editor is taken over even when the rest is skipped. m_started is a QPointer and turns null
// when its editor is destroyed, so a new editor is not mistaken for the old one.
void TDiaryRichToolbar::StartEditor(QTextEdit* editor, const QString& fontName, int fontSize)
{
    m_editor = editor;
    if (!editor || editor == m_started) return;
    m_started = editor;
    Reset(fontName, fontSize);
    QTextDocument* doc = editor->document();
    QFont base(fontName);
    if (fontSize > 0) base.setPointSize(fontSize);
    doc->setDefaultFont(base);
    QTextCursor c = editor->textCursor();
    // With a selection, setCurrentCharFormat would reformat the selected text itself; without one
    // it only sets the format of what is typed next.
    if (!c.hasSelection()) {
        QTextCharFormat f = editor->currentCharFormat();
        bool ok = false;
        const int boxSize = CmbFontSize->currentText().toInt(&ok);
        if (ok && boxSize > 0) f.setFontPointSize(boxSize);
        f.setForeground(CmbColor->currentData().value<QColor>());
        f.setFontFamilies(QStringList{fontName});
        if (fontSize > 0) f.setFontPointSize(fontSize);
        editor->setCurrentCharFormat(f);
    }
    // A stored page keeps its paragraphs; only a new one starts plain.
    if (doc->isEmpty()) {
        if (QTextList* list = c.currentList()) list->remove(c.block());
        QTextBlockFormat b = c.blockFormat();
        b.setIndent(0);
        b.setAlignment(kAlign[0]);
        c.setBlockFormat(b);
    }
}

void TDiaryRichToolbar::SyncFromSelection()
{
    if (!m_editor) return;
    const bool was = FGuard;
    FGuard = true;
    const QTextCharFormat f = m_editor->currentCharFormat();
    ActBold->setChecked(f.fontWeight() >= QFont::Bold);
    ActItalic->setChecked(f.fontItalic());
    ActUnderline->setChecked(f.fontUnderline());
    ActStrikeOut->setChecked(f.fontStrikeOut());
    // Text without a size of its own shows the document's default size. The box holds whole
    // points, so 10.5 appears as 11; the text itself keeps 10.5.
    const double pt = f.fontPointSize() > 0 ? f.fontPointSize() : m_editor->document()->defaultFont().pointSizeF();
    if (pt > 0) CmbFontSize->setCurrentText(QString::number(int(std::lround(pt))));
    const QStringList families = f.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? m_editor->document()->defaultFont().family() : families.first();
    // A font that is not in the list leaves the box as it was, instead of letting it jump to a
    // substitute.
    if (CmbFontName->findText(family) >= 0) CmbFontName->setCurrentFont(QFont(family));
    const QColor fg = f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : QColor(Qt::black);
    // Stays -1 when no entry matches, which empties the box rather than showing a wrong colour.
    int colour = -1;
    for (int i = 0; i < CmbColor->count(); ++i)
        if (CmbColor->itemData(i).value<QColor>().rgb() == fg.rgb()) colour = i;
    CmbColor->setCurrentIndex(colour);
    const QTextCursor c = m_editor->textCursor();
    ActBullets->setChecked(c.currentList() != nullptr);
    const Qt::Alignment a = c.blockFormat().alignment();
    int align = 0;
    if (a & Qt::AlignRight) align = 1;
    else if (a & Qt::AlignHCenter) align = 2;
    else if (a & Qt::AlignJustify) align = 3;
    ActAlign[align]->setChecked(true);
    FGuard = was;
}

// Only the properties that f sets on the empty format are merged. A selection of mixed sizes made
// italic therefore keeps its sizes. Without a selection the change applies to the text typed next,
// so the modified flag is set here by hand.
void TDiaryRichToolbar::merge(const std::function<void(QTextCharFormat&)>& f, bool refocus)
{
    if (!m_editor) return;
    QTextCharFormat fmt;
    f(fmt);
    m_editor->mergeCurrentCharFormat(fmt);
    m_editor->document()->setModified(true);
    if (refocus) backToEditor();
}

void TDiaryRichToolbar::setAlignment(int index)
{
    if (!m_editor) return;
    m_editor->setAlignment(kAlign[index]);
    m_editor->document()->setModified(true);
}

// Switching on does nothing to a paragraph that is already in a list. Switching off takes only the
// cursor's paragraph out and leaves the other items bulleted.
void TDiaryRichToolbar::setBullets(bool on)
{
    if (!m_editor) return;
    QTextCursor c = m_editor->textCursor();
    if (on) {
        if (!c.currentList()) {
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            c.createList(lf);
        }
    } else if (QTextList* list = c.currentList()) {
        list->remove(c.block());
        // Read after the removal on purpose: a format fetched earlier would still refer to the
        // list and put the paragraph back into it. Removal turns the list's indent into a
        // paragraph indent, which is cleared here.
        QTextBlockFormat b = c.blockFormat();
        b.setIndent(0);
        c.setBlockFormat(b);
    }
    m_editor->document()->setModified(true);
}

void TDiaryRichToolbar::backToEditor()
{
    if (m_editor) m_editor->setFocus(Qt::OtherFocusReason);
}
