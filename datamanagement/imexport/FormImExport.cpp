/*
 * Builds a two-tab dialog that gathers the settings for writing or reading data, and loops until
 * one job is done. Execute drives it: the button handlers ask ChooseFile for a name, record the
 * mode and accept the dialog, and Execute then looks at the mode. An export is finished inside its
 * handler before the dialog closes, while an import only notes the file name and Execute opens
 * TFormImport for it. FFinished ends the loop, so an import that was not saved brings the dialog
 * back.
 */
#include "FormImExport.h"

#include "FormImport.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zk::imexport {

namespace {

// Button ids are the positions in items, so callers read the choice with checkedId and depend on
// the order of the captions. The group is handed back through the reference and belongs to the
// box. At least one item is needed, because button 0 is checked at the end.
QGroupBox* radios(const QString& title, const QStringList& items, QButtonGroup*& group, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* lay = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* rb = new QRadioButton(items[i], box);
        group->addButton(rb, i);
        lay->addWidget(rb);
    }
    group->button(0)->setChecked(true);
    return box;
}

// "caption|patterns|..." as Qt filters.
QStringList qtFilters(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Parts come in pairs, and a last part without a partner is dropped. The caption is cut at its
    // first space, which removes a pattern list already written in it: "Text
    // (*.csv;*.txt)|*.csv;*.txt" becomes "Text (*.csv *.txt)", with the semicolons turned into the
    // spaces Qt expects.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out << QStringLiteral("%1 (%2)").arg(parts[i].section(u' ', 0, 0), patterns);
    }
    return out;
}

std::optional<TChosenFile> fileDialog(QWidget* parent, const TFileChoice& c, bool save)
{
    QFileDialog d(parent);
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!save) d.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = qtFilters(c.filter);
    d.setNameFilters(filters);
    // Qt takes the suffix without its dot, so ".csv" becomes "csv".
    d.setDefaultSuffix(QString(c.defaultExt).remove(u'.'));
    d.selectFile(c.fileName);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    // indexOf counts from 0 and the result from 1: the second filter gives 2, and a filter that is
    // not in the list gives 0.
    return TChosenFile{d.selectedFiles().first(), int(filters.indexOf(d.selectedNameFilter())) + 1};
}

}  // namespace

TFormImExport::TFormImExport(TDatMod& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_core(std::make_unique<TImExportCore>(dm))
{
    setWindowTitle(QStringLiteral("インポート・エクスポート"));
    setWindowFlag(Qt::Window);
    ChooseFile = [this](const TFileChoice& c, bool save) { return fileDialog(this, c, save); };
    auto* lay = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    lay->addWidget(Tabs);

    // export
    auto* ex = new QWidget(Tabs);
    auto* exLay = new QVBoxLayout(ex);
    auto* formats = new QHBoxLayout;
    FrBtnZumiEx = new QRadioButton(QStringLiteral("ずみか君形式"), ex);
    FrBtnSyousaiEx = new QRadioButton(QStringLiteral("その他の形式"), ex);
    FrBtnZumiEx->setChecked(true);
    formats->addWidget(FrBtnZumiEx);
    formats->addWidget(FrBtnSyousaiEx);
    exLay->addLayout(formats);
    DataFormat = new QGroupBox(QStringLiteral("データ形式"), ex);
    auto* grid = new QGridLayout(DataFormat);
    grid->addWidget(radios(QStringLiteral("一行目にフィールド名"), {QStringLiteral("あり"), QStringLiteral("なし")},
                           RGrpFieldName, DataFormat),
                    0, 0);
    grid->addWidget(radios(QStringLiteral("文字列の囲い記号"), {QStringLiteral("\""), QStringLiteral("'"),
                                                                  QStringLiteral("なし")},
                           RGrpKakoi, DataFormat),
                    0, 1);
    auto* dateBox = new QGroupBox(QStringLiteral("日付の形式"), DataFormat);
    auto* dateLay = new QVBoxLayout(dateBox);
    CmbBoxDate = new QComboBox(dateBox);
    // The chosen text itself goes to the exporter as the date format, so these captions are values
    // as well as labels.
    CmbBoxDate->addItems({QStringLiteral("yyyy/mm/dd"), QStringLiteral("yy/mm/dd"), QStringLiteral("mm/dd/yyyy"),
                          QStringLiteral("mm/dd/yy")});
    dateLay->addWidget(CmbBoxDate);
    grid->addWidget(dateBox, 1, 0);
    grid->addWidget(radios(QStringLiteral("区切り記号"), {QStringLiteral("カンマ"), QStringLiteral("タブ"),
                                                           QStringLiteral("ピリオド"), QStringLiteral("スペース")},
                           RGrpKugiri, DataFormat),
                    1, 1);
    exLay->addWidget(DataFormat);
    auto* exButtons = new QHBoxLayout;
    exButtons->addStretch();
    BtnExport = new QPushButton(QStringLiteral("出力実行"), ex);
    auto* exCancel = new QPushButton(QStringLiteral("キャンセル"), ex);
    exButtons->addWidget(BtnExport);
    exButtons->addWidget(exCancel);
    exLay->addLayout(exButtons);
    Tabs->addTab(ex, QStringLiteral("エクスポート"));

    // import
    auto* im = new QWidget(Tabs);
    auto* imLay = new QVBoxLayout(im);
    auto* imFormats = new QHBoxLayout;
    FrBtnZumiIm = new QRadioButton(QStringLiteral("ずみか君形式"), im);
    FrBtnSyousaiIm = new QRadioButton(QStringLiteral("その他の形式"), im);
    FrBtnZumiIm->setChecked(true);
    imFormats->addWidget(FrBtnZumiIm);
    imFormats->addWidget(FrBtnSyousaiIm);
    imLay->addLayout(imFormats);
    imLay->addWidget(radios(QStringLiteral("費目・口座名の読込方法"),
                            {QStringLiteral("既存の費目・口座名があれば自動的に対応させる。"),
                             QStringLiteral("費目・口座名の対応を手動で設定する。")},
                            RdoGrpAutoImport, im));
    imLay->addStretch();
    auto* imButtons = new QHBoxLayout;
    imButtons->addStretch();
    BtnImport = new QPushButton(QStringLiteral("入力実行"), im);
    auto* imCancel = new QPushButton(QStringLiteral("キャンセル"), im);
    imButtons->addWidget(BtnImport);
    imButtons->addWidget(imCancel);
    imLay->addLayout(imButtons);
    Tabs->addTab(im, QStringLiteral("インポート"));

    // The two format buttons share a parent and exclude each other, so either choice toggles this
    // one and a single connection covers both.
    connect(FrBtnZumiEx, &QRadioButton::toggled, this, [this] { FrBtnSyousaiExClick(); });
    connect(BtnExport, &QPushButton::clicked, this, [this] { BtnExportClick(); });
    connect(BtnImport, &QPushButton::clicked, this, [this] { BtnImportClick(); });
    connect(exCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(imCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The initial check was made before the signal was connected, so the group box is brought in
    // line here.
    FrBtnSyousaiExClick();
    resize(520, 420);
}

TFormImExport::~TFormImExport() = default;

void TFormImExport::FrBtnSyousaiExClick() { DataFormat->setEnabled(FrBtnSyousaiEx->isChecked()); }

void TFormImExport::Execute()
{
    FFinished = false;
    while (!FFinished) {
        if (exec() != QDialog::Accepted) return;
        // BtnExportClick has already written the file when it accepts, so nothing is left to do.
        if (FImExpMode == ieExport) return;
        // Each attempt gets its own import window, so nothing carries over from a cancelled one.
        // The file name and the mode must be set before ImportExecute, which starts reading at
        // once.
        TFormImport import(m_dm, this, ImportDialogs);
        import.SetImportFileName(FImportFileName);
        import.SetAutoMode(RdoGrpAutoImport->checkedId() == 0);
        if (OnImportWindow) OnImportWindow(import);
        FFinished = import.ImportExecute();
    }
}

void TFormImExport::BtnImportClick()
{
    FImExpMode = ieImport;
    FFinished = false;
    const TFileChoice c = ImportFileChoice(FrBtnZumiIm->isChecked());
    FExportZumi = c.exportZumi;
    const std::optional<TChosenFile> f = ChooseFile(c, false);
    if (!f) return;
    FImportFileName = f->fileName;
    accept();
}

void TFormImExport::BtnExportClick()
{
    FImExpMode = ieExport;
    const bool zumiDown = FrBtnZumiEx->isChecked();
    const TFileChoice c = ExportFileChoice(zumiDown, RGrpKugiri->checkedId(), RGrpKakoi->checkedId());
    FExportZumi = c.exportZumi;
    const std::optional<TChosenFile> f = ChooseFile(c, true);
    if (!f) return;
    const QString name = FinalExportName(f->fileName, zumiDown, f->filterIndex, c.defaultExt);
    TExportOptions o;
    // The final name decides the format, not the radio button: "a.zxp" is written in the own
    // format and "a.csv" as delimited text. The suffix is compared case-sensitively.
    o.zumi = QFileInfo(name).suffix() == u"zxp" && name.endsWith(QStringLiteral(".zxp"));
    if (o.zumi && FrBtnSyousaiEx->isChecked() &&
        !zk::confirmOkCancel(QStringLiteral("ずみか君形式の場合、詳細設定は無視されます。")))
        return;
    if (!o.zumi) {
        o.fieldNames = RGrpFieldName->checkedId() == 0;
        o.kakoi = RGrpKakoi->checkedId();
        o.kugiri = RGrpKugiri->checkedId();
        o.dateFormat = CmbBoxDate->currentText();
    }
    // Asked about the name that came out of FinalExportName, since that is the file Export writes.
    if (QFileInfo::exists(name) && !zk::confirmYesNo(QStringLiteral("上書きしますか？"))) return;
    int written = 0;
    {
        TWaitCursor wait;
        // A failed export shows its message and returns without accept, so the dialog stays open
        // with its settings for another try.
        try {
            written = m_core->Export(name, o);
        } catch (const zk::Exception& e) {
            zk::showError(e.message());
            return;
        }
    }
    zk::showMessage(QStringLiteral("%1 レコード　出力しました。").arg(written), zk::MsgType::Information);
    FFinished = true;
    accept();
}

}  // namespace zk::imexport
