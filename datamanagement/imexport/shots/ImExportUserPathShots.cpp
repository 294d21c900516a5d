// The path a user takes, on a real display (run under Xvfb by ctest): the
// import/export service the management screen's button runs writes the
// open book to a ".zxp" file through the file dialog; a second book is
// opened and the same service imports that file through the import window
// and saves it. The lines are in the second book, and the progress window
// moved while the file was read. Pictures go to <build>/test-output.
#include "ImExportFixture.h"
#include "NewBookFixture.h"
#include "ShotsMain.h"

#include "FormImExport.h"
#include "FormImport.h"
#include "ImExportServices.h"
#include "ImportForms.h"
#include "MainFormServices.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QRadioButton>
#include <QTableWidget>
#include <QFileDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

using namespace zk::imexport;
using zk::test::WhenModal;

namespace {

void shoot(QWidget& w, const char* name)
{
    zk::test::Spin(150);
    const QPixmap pm = w.screen()->grabWindow(w.winId());
    pm.save(zk::test::outputFolder() + QStringLiteral("/imexport-userpath-%1.png").arg(QLatin1String(name)));
}

// Types the file name into the file dialog and accepts it, as a user would.
void chooseInFileDialog(const QString& file, const char* picture)
{
    WhenModal<QFileDialog>([file, picture](QFileDialog* d) {
        shoot(*d, picture);
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            ADD_FAILURE() << "no file name field";
            d->reject();
            return;
        }
        edit->setText(file);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

class UserPath : public ImExportFixture {};

TEST_F(UserPath, ExportToZxpThenImportIntoASecondBookAndSave)
{
    for (int i = 1; i <= 30; ++i)
        line({{"DATANO", i}, {"RECDATE", QDate(2024, 4, 1).addDays(i)}, {"KINGAKU", 100 * i}, {"BIKOU", "運ぶ行"}});
    TMainFormServices services;
    InstallImExportServices(dm, services);
    ASSERT_TRUE(services.RunImExport);
    const QString zxp = folder.file(QStringLiteral("運ぶ.zxp"));

    WhenModal<TFormImExport>([&](TFormImExport* d) {
        shoot(*d, "export-tab");
        chooseInFileDialog(zxp, "export-file");
        d->BtnExport->click();
    });
    services.RunImExport(nullptr);
    ASSERT_TRUE(QFile::exists(zxp)) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(prompt.asked.value(0), QStringLiteral("30 レコード　出力しました。"));

    freshBook();
    prompt.asked.clear();
    int moves = -1;
    bool saved = false;
    WhenModal<TFormImExport>([&](TFormImExport* d) {
        d->Tabs->setCurrentIndex(1);
        shoot(*d, "import-tab");
        chooseInFileDialog(zxp, "import-file");
        WhenModal<TFormImport>([&](TFormImport* w) {
            moves = w->FormProgress().Moves();
            shoot(*w, "import-window");
            saved = true;
            w->BtnSave->click();
        });
        d->BtnImport->click();
    });
    services.RunImExport(nullptr);
    EXPECT_TRUE(saved) << "the import window did not come up";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE BIKOU = '運ぶ行'")), 30);
    EXPECT_EQ(prompt.asked.value(0), QStringLiteral("30 行のデータをインポートしました。"));
    EXPECT_GT(moves, 0) << "the progress window moved while reading";
}

// Another program's CSV (a names line, yen amounts with thousands
// separators, debit and credit columns, voucher numbers) through "その他の形式":
// the mapping chosen in the frame, "次へ" twice, "保存する".
TEST_F(UserPath, AnotherProgramsCsvIsMappedAndSaved)
{
    TMainFormServices services;
    InstallImExportServices(dm, services);
    const QString csv = folder.file(QStringLiteral("bank.csv"));
    writeFile(csv, QByteArray("\xEF\xBB\xBF"
                              "日付,伝票,借方,借方金額,貸方,貸方金額\r\n"
                              "2024/05/01,A1,食費,\"\\1,200\",現金,\"\\1,200\"\r\n"
                              "2024/05/02,A2,食費,\"\\2,000\",現金,\"\\1,500\"\r\n"
                              "2024/05/02,A2,,,普通預金,\\500\r\n"));
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
    bool saved = false;
    WhenModal<TFormImExport>([&](TFormImExport* d) {
        d->Tabs->setCurrentIndex(1);
        d->FrBtnSyousaiIm->click();
        shoot(*d, "csv-import-tab");
        chooseInFileDialog(csv, "csv-file");
        WhenModal<TFormImport>([&](TFormImport* w) {
            TFrameFieldMatch& fr = w->FrameFieldMatch();
            fr.RGrpFieldName->button(1)->click();
            fr.CmbBoxThousand->setCurrentIndex(1);
            fr.CmbBoxCurrencyString->setCurrentIndex(1);
            const char* names[] = {"日付", "伝票番号", "入金先(借方)", "借方金額", "出金元(貸方)", "貸方金額"};
            for (int r = 0; r < 6; ++r) {
                auto* pick = qobject_cast<QComboBox*>(fr.VlLstField->cellWidget(r, 1));
                if (!pick) {
                    ADD_FAILURE() << "no pick list in row " << r;
                    w->reject();
                    return;
                }
                pick->setCurrentIndex(pick->findText(QString::fromUtf8(names[r])));
                emit pick->textActivated(pick->currentText());
            }
            shoot(*w, "csv-mapping");
            fr.BtnOK->click();
            shoot(*w, "csv-rows");
            w->BtnSave->click();
            shoot(*w, "csv-lines");
            saved = w->Stage() == TFormImport::TStage::Lines;
            w->BtnSave->click();
        });
        d->BtnImport->click();
    });
    services.RunImExport(nullptr);
    EXPECT_TRUE(saved) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")) - before, 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE RECKIND = 201 AND KINGAKU = 500")), 1);
    EXPECT_EQ(prompt.asked.value(0), QStringLiteral("3 行のデータをインポートしました。"));
}

}  // namespace

int main(int argc, char** argv) { return RunDisplayShots(argc, argv, "imexport-userpath-home"); }
