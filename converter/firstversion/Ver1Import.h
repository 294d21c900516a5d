#pragma once
// The converter's first-version route: the source folder, a name for the
// old-format book, the conversion window; afterwards the module is pointed
// at the new old-format book (logged out) for the ordinary conversion.
#include <QString>

#include <functional>
#include <optional>

class TBDEDatMod;
class QWidget;

namespace zk::ver1 {

class TFormHenkan;
class TFormOldDataInport;

// "家計簿" and the first number from 1 that no registered old book uses.
QString MakeNewKakeiboName(TBDEDatMod& dm);

struct TVer1ImportSeams {
    // The one-line input (caption, prompt, text); nullopt on Cancel. The
    // default shows TInputStringDlg.
    std::function<std::optional<QString>(const QString& caption, const QString& prompt, const QString& text)> InputQuery;
    // Shows the source window modally (the default: exec()).
    std::function<int(TFormOldDataInport&)> RunOldDataInport;
    // Shows the conversion window modally (the default: exec()).
    std::function<int(TFormHenkan&)> RunHenkan;
};

// Asks for the book's name until one is given that no registered book
// uses; false on Cancel or an empty name.
bool InputDataName(TBDEDatMod& dm, QString& name, const TVer1ImportSeams& seams = {});
// The whole route; OK (QDialog::Accepted) only after a successful import,
// with the new book pointed at and logged out.
int ImportVer1Data(TBDEDatMod& dm, QWidget* parent = nullptr, const TVer1ImportSeams& seams = {});

}  // namespace zk::ver1
