/*
 * Chains three modal windows, handing the folder picked in the first and the name settled in the
 * second to the third. A refusal in one window ends the route before the next is built. Each
 * window can be replaced through the seams argument, and an empty function there falls back to the
 * real dialog.
 */
#include "Ver1Import.h"

#include "BDEDatMod.h"
#include "FormHenkan.h"
#include "FormOldDataInport.h"
#include "InputStringDlg.h"

namespace zk::ver1 {

namespace {

const QString kImportDataFolders = QStringLiteral("DataFolders");

std::optional<QString> ImportInputQuery(const QString& caption, const QString& prompt, const QString& text)
{
    TInputStringDlg dlg;
    dlg.setWindowTitle(caption);
    dlg.SetMessageStr(prompt);
    dlg.SetResultStr(text);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.ResultStr();
}

}  // namespace

QString MakeNewKakeiboName(TBDEDatMod& dm)
{
    // Gaps are filled first: with 家計簿1 and 家計簿3 registered, the proposal is 家計簿2.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("家計簿%1").arg(n);
        if (!dm.Registry().ValueExists(kImportDataFolders, name)) return name;
    }
}

bool InputDataName(TBDEDatMod& dm, QString& name, const TVer1ImportSeams& seams)
{
    const auto query = seams.InputQuery ? seams.InputQuery : ImportInputQuery;
    QString prompt = QStringLiteral("データの名称を入力してください。");
    QString text = name;
    for (;;) {
        // A taken name loops back with the trimmed text still in the box. The caller's name is
        // assigned only on acceptance, so a cancel leaves it as it was.
        const std::optional<QString> answer = query(QStringLiteral("データベース登録"), prompt, text);
        if (!answer || answer->trimmed().isEmpty()) return false;
        text = answer->trimmed();
        if (dm.Registry().ValueExists(kImportDataFolders, text)) {
            prompt = QStringLiteral("この名称はすでに使われています。");
            continue;
        }
        name = text;
        return true;
    }
}

int ImportVer1Data(TBDEDatMod& dm, QWidget* parent, const TVer1ImportSeams& seams)
{
    QString oldDir;
    {
        TFormOldDataInport source(parent);
        const int result = seams.RunOldDataInport ? seams.RunOldDataInport(source) : source.exec();
        if (result != QDialog::Accepted) return result;
        oldDir = source.FOldDir;
    }
    QString name = MakeNewKakeiboName(dm);
    if (!InputDataName(dm, name, seams)) return Ver1ResultNo;

    int result = Ver1ResultNo;
    {
        TFormHenkan henkan(dm, parent);
        henkan.FOldDir = oldDir;
        henkan.SetNewName(name);
        result = seams.RunHenkan ? seams.RunHenkan(henkan) : henkan.exec();
    }
    // The book stays pointed at; the conversion logs it in afresh on a copy.
    if (dm.FDataBaseOpened) dm.LogOut();
    // Reached after a cancelled or failed conversion too, so the module leaves in-place mode
    // whatever the result.
    dm.SetWorkInPlace(false);
    return result == Ver1ResultOK ? Ver1ResultOK : Ver1ResultNo;
}

}  // namespace zk::ver1
