// The main window around the import dialog: the status-bar totals count
// what an import wrote as soon as the window is back.
#include "MainWindowFixture.h"

#include "CodeConvert.h"
#include "FormImExport.h"
#include "FormImport.h"
#include "ImExportServices.h"
#include "MainFormServices.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

using namespace zk::imexport;

namespace {

// Runs an import from the main window's service through the real windows and checks the asset
// total afterwards. RunImExport blocks while its windows are open, so the steps are set up
// beforehand: one poll waits for the export and import dialog, and its step sets up a second poll
// for the import window before pressing the button. Questions are answered by this class, which
// cancels for a category and gives 0 for tax.
class AnswerEverything : public IImportDialogs {
public:
    std::optional<THimokuAnswer> SelectHimoku(TCodeConvert&, const THimokuQuestion&) override { return std::nullopt; }
    std::optional<int> SelectZei(const QString&) override { return 0; }
};

// Runs `step` on the first modal window of type T.
template <class T>
void whenModal(std::function<void(T*)> step)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w) return;
        // Stopped before the step runs, because the step may open another modal loop in which a
        // further tick would run it again. The timer is deleted later since this is its own
        // signal.
        timer->stop();
        timer->deleteLater();
        step(w);
    });
    timer->start(20);
}

class ImportStatusBar : public zk::test::MainWindow {};

TEST_F(ImportStatusBar, TheTotalsCountTheImportedLinesOnceTheWindowIsBack)
{
    registerBook();
    start();
    ASSERT_FALSE(window->InRescueMode()) << prompt.asked.join(u'\n').toStdString();
    // Starting from 0 means the final total comes from the import alone.
    ASSERT_EQ(window->StatusPanelText(2), QStringLiteral("資産計　0"));

    const QString csv = folder.file(QStringLiteral("cash.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The literal is split after the UTF-8 byte order mark, because the digits of 2024 would
        // otherwise be read as part of the last hex escape.
        f.write("\xEF\xBB\xBF" "2024/04/05,食費,300,a\n2024/04/06,食費,1200,b\n");
    }
    TMainFormServices services;
    InstallImExportServices(dm, services);
    AnswerEverything dialogs;
    bool saved = false;
    whenModal<TFormImExport>([&](TFormImExport* d) {
        d->ImportDialogs = &dialogs;
        d->ChooseFile = [&](const TFileChoice&, bool) { return std::optional<TChosenFile>(TChosenFile{csv, 1}); };
        d->Tabs->setCurrentIndex(1);
        d->FrBtnSyousaiIm->click();
        // Set up before the import button is pressed, as that click does not return while the
        // import window is open.
        whenModal<TFormImport>([&](TFormImport* w) {
            TFrameFieldMatch& fr = w->FrameFieldMatch();
            fr.SetFieldValue(0, QStringLiteral("日付"));
            fr.SetFieldValue(1, QStringLiteral("費目"));
            fr.SetFieldValue(2, QStringLiteral("金額"));
            fr.BtnOK->click();
            // The file names only the expense side; taking 現金 as the other side makes the spending
            // lower the assets.
            w->Core().SetAiteName(QStringLiteral("現金"));
            w->BtnSave->click();
            // Records that the first click led to the Lines stage; the second click does the
            // saving.
            saved = w->Stage() == TFormImport::TStage::Lines;
            w->BtnSave->click();
        });
        d->BtnImport->click();
    });
    services.RunImExport(window.get());
    ASSERT_TRUE(saved) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(prompt.asked.value(0), QStringLiteral("2 行のデータをインポートしました。"));
    EXPECT_TRUE(window->isVisible());
    // The total may be updated a little after the window is back, so the test waits up to three
    // seconds for 0 - 300 - 1,200 = -1,500.
    EXPECT_TRUE(wait([&] { return window->StatusPanelText(2) == QStringLiteral("資産計　-1,500"); }, 3000))
        << window->StatusPanelText(2).toStdString();
}

}  // namespace
