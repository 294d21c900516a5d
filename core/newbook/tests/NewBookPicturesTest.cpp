// Pictures of the first-start wizard's pages and of the new-book dialog,
// left in <build>/test-output for a reviewer.
#include "DatMod.h"
#include "FormNewData.h"
#include "NewBookFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

using zk::test::Button;
using zk::test::NewBookSettings;
using P = TFormInputNewDataName;

namespace {

// Helpers for taking a picture of a window and checking its layout. The tests show a window, let
// the pending events run, and only then call these, since both depend on the final geometry.
class NewBookPictures : public NewBookSettings {
protected:
    void save(QWidget& w, const QString& name)
    {
        // The suffix of the name decides the image format, so callers pass it along.
        const QString path = zk::test::outputFolder() + u'/' + name;
        EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
    }
    // No control lies outside the window or is squeezed below its own size.
    void expectLaidOut(QWidget& w, const QString& what)
    {
        for (QWidget* c : w.findChildren<QWidget*>()) {
            // Controls hidden within the window, such as those of a page not shown, have no layout
            // to check, and a child that is a window of its own does not lie inside this one.
            if (!c->isVisibleTo(&w) || c->isWindow()) continue;
            // Positions are relative to the direct parent. A control at (10, 5) in a panel at (20,
            // 30) is checked at (30, 35).
            const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
            EXPECT_TRUE(w.rect().contains(r)) << what.toStdString() << ": " << c->objectName().toStdString();
            // Only labels of a single line are measured; one that wraps may be narrower than its
            // text.
            if (auto* label = qobject_cast<QLabel*>(c); label && !label->wordWrap() && !label->text().isEmpty())
                EXPECT_GE(label->width(), label->minimumSizeHint().width())
                    << what.toStdString() << ": " << label->text().toStdString();
        }
    }
};

}  // namespace

TEST_F(NewBookPictures, FirstStartWizardPages)
{
    P w(ndStart);
    w.SetAppliIni(&AppSettings());
    w.show();
    // Indexed by page number, so the order must follow TPage and there must be a name for each
    // page up to PageCount.
    const char* names[] = {"new-or-old", "name", "use-field", "use-kouza", "tate-yoko", "additional-buttons",
                           "confirm"};
    // Choosing a new book makes Next lead through the pages; the choice of old data hands over to
    // the converter instead.
    w.findChild<QRadioButton*>(QStringLiteral("RbNew"))->click();
    for (int page = 0; page < P::PageCount; ++page) {
        // Stops as soon as Next fails to turn the page; otherwise one page would be saved under
        // another's name.
        ASSERT_EQ(w.CurrentPage(), P::TPage(page));
        if (page == P::PageAdditnalButton) {
            // The picture follows the choice; shown with the buttons.
            w.findChild<QRadioButton*>(QStringLiteral("RbBtnShow"))->setChecked(true);
        }
        // Lets outstanding layout and paint events finish before the picture and the measurements.
        QCoreApplication::processEvents();
        // Numbers in the names start at 1: page 0 gives newbook-wizard-1-new-or-old.png.
        const QString name = QStringLiteral("newbook-wizard-%1-%2.png").arg(page + 1).arg(QLatin1String(names[page]));
        save(w, name);
        expectLaidOut(w, name);
        // The last page is only pictured. BtnExecute is never clicked, so no book is made.
        if (page + 1 < P::PageCount) Button(&w, "BtnNext")->click();
    }
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
}

TEST_F(NewBookPictures, NewBookDialogAndItsCopyPanel)
{
    AppBookList().Write(QStringLiteral("わが家"), localBook(folder.file(QStringLiteral("わが家.fdb"))));
    AppBookList().Write(QStringLiteral("会社"),
                        MakeConnectionString(true, QStringLiteral("dbhost"), QString(), QStringLiteral("SYSDBA"),
                                             QString(), QStringLiteral("/srv/kakeibo.fdb"), false));
    TDatMod dm;
    TFormNewData form(dm, AppSettings());
    form.show();
    QCoreApplication::processEvents();
    save(form, QStringLiteral("newbook-dialog.png"));
    expectLaidOut(form, QStringLiteral("dialog"));

    form.ShowCopyPanel();
    form.SelectSourceBook(QStringLiteral("わが家"));
    QCoreApplication::processEvents();
    save(form, QStringLiteral("newbook-dialog-copy-local.png"));
    expectLaidOut(form, QStringLiteral("copy panel"));
    // Switches the same open panel from a local to a server book, so the fields have to be
    // refilled.
    form.SelectSourceBook(QStringLiteral("会社"));
    QCoreApplication::processEvents();
    // No port was given when this book was registered; 3050 is filled in as the default.
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("EdPort"))->text(), QStringLiteral("3050"));
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("EdServer"))->text(), QStringLiteral("dbhost"));
    save(form, QStringLiteral("newbook-dialog-copy-server.png"));
}
