/*
 * Writes backup containers of a book and keeps a numbered set of automatic ones. RunAutoBackUp
 * reads the count and folder from the settings, AutoBackUpExecute runs the job behind a wait form,
 * and DoAutoBackUpFile dumps the database, packs the dump into a temporary container and rotates
 * the older generations. Failures travel up as zk::Exception, and RunAutoBackUp turns them into a
 * notice. The input settings travel inside the container as name=value lines that the same code
 * can read back.
 */
#include "BackUpFile.h"

#include "AppRegistry.h"
#include "BackUp.h"
#include "BackupMod.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "DatMod.h"
#include "Exceptions.h"
#include "MainForm.h"
#include "MainThreadPrompt.h"
#include "Prompt.h"
#include "WaitForm.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {

namespace fileTxt {
const QString Done = QStringLiteral("終了しました。");
const QString CannotBackUp = QStringLiteral("バックアップできません。");
const QString AutoFailed = QStringLiteral("自動バックアップできませんでした。");
const QString AutoFailedNote = QStringLiteral("自動バックアップ失敗");
const QString FallbackBase = QStringLiteral("ずみか君AutoBackUp");
}  // namespace fileTxt

// True is written as -1, while optionBool accepts any non-zero number as true.
QString boolOption(bool v)
{
    return v ? QStringLiteral("-1") : QStringLiteral("0");
}

// A missing or blank value gives the fallback. Otherwise a number counts as true unless it is 0,
// and of the words only "true" in any case does: "-1" and "TRUE" are true, "0" and "yes" are
// false.
bool optionBool(const QStringList& lines, const QString& name, bool fallback)
{
    const QString v = OptionValue(lines, name).trimmed();
    if (v.isEmpty()) return fallback;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (ok) return n != 0;
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A dump removed however the backup ends.
struct TDump {
    QString Path;
    ~TDump()
    {
        // The path stays empty until the dump step fills it in, and then there is nothing to
        // remove.
        if (!Path.isEmpty()) QFile::remove(Path);
    }
};

}  // namespace

TBackUpInputSettings TBackUpInputSettings::Current()
{
    const TCommonState& cs = CommonState();
    TBackUpInputSettings s;
    s.CodeInput = cs.CodeInput();
    s.YokoMove = cs.YokoMove();
    s.AppendLeft = cs.AppendLeft();
    s.Kakikata = int(cs.Kakikata());
    s.SelecterYokoMove = cs.SelecterYokoMove();
    s.SelecterShowTree = cs.SelecterShowTree();
    return s;
}

// FromOptions looks these lines up by name, so a name changed here must change there too, and
// containers already written still carry the old one.
QStringList TBackUpInputSettings::Options() const
{
    return {QStringLiteral("CodeInput=") + boolOption(CodeInput), QStringLiteral("YokoMove=") + boolOption(YokoMove),
            QStringLiteral("AppendLeft=") + boolOption(AppendLeft),
            QStringLiteral("Kakikata=") + QString::number(Kakikata),
            QStringLiteral("SelecterYokoMove=") + boolOption(SelecterYokoMove),
            QStringLiteral("SelecterShowTree=") + boolOption(SelecterShowTree)};
}

TBackUpInputSettings TBackUpInputSettings::FromOptions(const QStringList& lines)
{
    // Starts from the defaults and passes each one as the fallback, so an option absent from the
    // lines keeps its default.
    TBackUpInputSettings s;
    s.CodeInput = optionBool(lines, QStringLiteral("CodeInput"), s.CodeInput);
    s.YokoMove = optionBool(lines, QStringLiteral("YokoMove"), s.YokoMove);
    s.AppendLeft = optionBool(lines, QStringLiteral("AppendLeft"), s.AppendLeft);
    bool ok = false;
    const int k = OptionValue(lines, QStringLiteral("Kakikata")).trimmed().toInt(&ok);
    // Text that is not a number, or a number outside 0 to 5, is ignored: "7" leaves the default in
    // place.
    if (ok && k >= 0 && k <= 5) s.Kakikata = k;
    s.SelecterYokoMove = optionBool(lines, QStringLiteral("SelecterYokoMove"), s.SelecterYokoMove);
    s.SelecterShowTree = optionBool(lines, QStringLiteral("SelecterShowTree"), s.SelecterShowTree);
    return s;
}

void TBackUpInputSettings::Store() const
{
    TMyRegistryIniFile& reg = AppSettings();
    reg.WriteBool(RegKeys::Common, QStringLiteral("CodeInput"), CodeInput);
    reg.WriteBool(RegKeys::Common, RegKeys::YokoMove, YokoMove);
    reg.WriteBool(RegKeys::Common, QStringLiteral("AppendLeft"), AppendLeft);
    reg.WriteInteger(RegKeys::Common, QStringLiteral("Kakikata"), Kakikata);
    reg.WriteBool(RegKeys::Common, RegKeys::SelecterYokoMove, SelecterYokoMove);
    reg.WriteBool(RegKeys::Common, QStringLiteral("SelecterShowTree"), SelecterShowTree);
}

QString ContainerConnectionString(const QString& ConnectionString)
{
    TConnectionStringUtil cs;
    cs.SetConnectionString(ConnectionString);
    // The result is stored in the backup file, so the password is blanked before the string leaves
    // this function.
    cs.SetValue(u"Password", QString());
    return cs.ConnectionString();
}

QString OptionValue(const QStringList& lines, const QString& name)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        // The name ends at the first equals sign and the rest is the value, so
        // "ConnectionString=Server=x;Port=1" gives "Server=x;Port=1". Lines without a name are
        // skipped, case is ignored and the first match wins. A missing name and an empty value
        // look the same to the caller.
        if (eq > 0 && QStringView(line).first(eq).compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return {};
}

QString DesktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The reported desktop path may not exist on disk, so the home folder is used when it is no
    // directory.
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return desktop;
    return QDir::homePath();
}

QString GetAutoBackUpPlace()
{
    const QString place = AppSettings().GetData(BackUpKeys::Section, BackUpKeys::BackUpPlace, QString());
    // A place made of blanks counts as not set, but any other value is returned untrimmed.
    if (!place.trimmed().isEmpty()) return place;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("ZumiAutoBackUp"));
}

int AutoBackUpCount()
{
    // A negative setting becomes 0, which DoAutoBackUpFile takes as automatic backup switched off.
    return std::max(0, int(AppSettings().GetData(BackUpKeys::Section, BackUpKeys::AutoBackUpCount,
                                                 qint32(DefaultAutoBackUpCount))));
}

bool SaveBackUpFile(const QString& DataName, const QString& ConnectionString, const QString& BackUpFile,
                    bool Quiet, const QString& DumpFile, const TBackUpInputSettings& Settings)
{
    TBackUp b;
    b.SetDataKind(BookBackUpDataKind);
    b.SetBackUpId(QStringLiteral("BackUp"));
    b.SetAutoBackUpId(true);
    b.SetDataName(DataName);
    b.SetCompressMode(cmZlib);
    b.SetCompressLevel(2);
    b.SetCheckOverWrite(true);
    b.SetIncludePath(false);
    b.SetBackUpFileName(BackUpFile);
    // The dump file must already exist; this function packs it but neither creates nor removes it.
    b.FileList() << DumpFile;
    b.OptionList() << QStringLiteral("ConnectionString=") + ContainerConnectionString(ConnectionString);
    b.OptionList() << Settings.Options();
    if (!b.SaveExecue()) return false;
    if (!Quiet) {
        // The message and the settings write belong on the main thread, as the save itself may run
        // elsewhere. The lambda captures by reference, so the call has to finish before this
        // function returns.
        zk::runOnMainThread([&] {
            zk::showMessage(fileTxt::Done, zk::MsgType::Information);
            AppSettings().WriteString(BackUpKeys::Section, BackUpKeys::BackUpFileName, BackUpFile);
        });
    }
    return true;
}

QString AutoBackUpBaseName(const QString& DataName)
{
    const QString safe = MakeSafeFileName(DataName);
    // A name of nothing but dots, such as "..", would mean a folder and not a file.
    const bool onlyDots = !safe.isEmpty() && safe.count(u'.') == safe.size();
    // Room for "_<n>.zfk" and the passing name's "~" in a 255-byte name.
    const bool tooLong = (safe + QStringLiteral("~_10000.zfk.part")).toUtf8().size() > 255;
    if (safe.isEmpty() || onlyDots || tooLong)
        return fileTxt::FallbackBase + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    return safe;
}

QString AutoBackUpFileName(const QString& Base, int Generation)
{
    return Base + QLatin1Char('_') + QString::number(Generation) + QStringLiteral(".zfk");
}

void RotateAutoBackUpFiles(const QString& Folder, const QString& Base, int Count, const QString& NewFile)
{
    const QDir dir(Folder);
    auto path = [&](int k) { return QFile::encodeName(dir.filePath(AutoBackUpFileName(Base, k))); };
    // Renaming k over k + 1 replaces (and so drops) the file there at once:
    // no generation is ever missing before its successor has its name.
    for (int k = Count - 1; k >= 1; --k)
        if (QFileInfo::exists(dir.filePath(AutoBackUpFileName(Base, k))) &&
            std::rename(path(k).constData(), path(k + 1).constData()) != 0)
            throw zk::Exception(fileTxt::CannotBackUp + QStringLiteral("\r\n") + dir.filePath(AutoBackUpFileName(Base, k)));
    // The new file takes number 1 last, once the old one has moved on. With Count 1 the loop does
    // nothing and this step replaces the single generation.
    if (!ReplaceFile(NewFile, dir.filePath(AutoBackUpFileName(Base, 1))))
        throw zk::Exception(fileTxt::CannotBackUp + QStringLiteral("\r\n") + NewFile);
}

void DoAutoBackUpFile(const QString& Folder, const QString& DataName, const QString& ConnectionString, int Count,
                      const TBackUpInputSettings& Settings)
{
    // A count of zero ends the job quietly, before any folder or dump is made.
    if (Count <= 0) return;
    const QString base = AutoBackUpBaseName(DataName);
    // A folder that cannot be made means no automatic backup, and no error.
    if (!QDir().mkpath(Folder)) return;
    // The new container is built under a passing name, so the existing generations stay as they
    // are until it is complete.
    const QString passing = QDir(Folder).filePath(QLatin1Char('~') + base + QStringLiteral("_new.zfk"));
    QFile::remove(passing);  // left by a backup that was killed

    TDump dump;
    try {
        // The dump path is filled in through the reference, so the dump object removes the file on
        // any way out, including the throws below.
        GbakBackUpToTemp(ConnectionString, dump.Path);
    } catch (const zk::Exception& e) {
        throw zk::Exception(fileTxt::CannotBackUp + QStringLiteral("\r\n") + e.message());
    }
    if (!QFileInfo(dump.Path).isFile()) throw zk::Exception(fileTxt::CannotBackUp);
    bool written = false;
    try {
        written = SaveBackUpFile(DataName, ConnectionString, passing, true, dump.Path, Settings);
    } catch (...) {
        // A half-written container must not stay behind, whatever was thrown; the error itself
        // goes on to the caller.
        QFile::remove(passing);
        throw;
    }
    // A false result and a missing file both count as failure, so the rotation never starts
    // without a finished container.
    if (!written || !QFileInfo(passing).isFile()) {
        QFile::remove(passing);
        throw zk::Exception(fileTxt::CannotBackUp);
    }
    try {
        RotateAutoBackUpFiles(Folder, base, Count, passing);
    } catch (...) {
        QFile::remove(passing);
        throw;
    }
}

bool AutoBackUpExecute(const QString& Folder, const QString& DataName, const QString& ConnectionString, int Count)
{
    // The settings are copied before the wait form starts, so the job works from a fixed set and
    // does not read CommonState while running.
    const TBackUpInputSettings settings = TBackUpInputSettings::Current();
    QString cause;
    TFormWait wait(QApplication::activeWindow());
    wait.SetPrc([&] {
        try {
            DoAutoBackUpFile(Folder, DataName, ConnectionString, Count, settings);
        } catch (const zk::Exception& e) {
            // The wait form reports only a result code, so the message is kept here for the
            // exception thrown after it closes.
            cause = e.message();
            throw;
        }
    });
    // Anything but WaitOk becomes an exception, with the cause added if there is one. The function
    // thus returns true or throws, and never returns false.
    if (wait.exec() != TFormWait::WaitOk)
        throw zk::Exception(cause.isEmpty() ? fileTxt::AutoFailed : fileTxt::AutoFailed + QStringLiteral("\r\n") + cause);
    return true;
}

// Ends the chain for zk::Exception: a failed backup is shown, not passed on, so the caller can
// carry on.
void RunAutoBackUp(const QString& DataName, const QString& ConnectionString, bool ShowErrors)
{
    try {
        const int count = AutoBackUpCount();
        const QString folder = GetAutoBackUpPlace();
        AutoBackUpExecute(folder, DataName, ConnectionString, count);
    } catch (const zk::Exception& e) {
        if (TMainForm* main = TMainForm::Instance()) {
            main->SetDataCaption(fileTxt::AutoFailedNote);
            main->ShowAutoBackError(true);
            QApplication::processEvents();
            // A local event loop keeps the notice up for two seconds while the windows go on
            // painting and reacting. Without a main window the whole notice is skipped.
            QEventLoop loop;
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            loop.exec();
            main->ShowAutoBackError(false);
        }
        if (ShowErrors) zk::showError(e.message());
    }
}

void InstallBackUpServices(TDatMod& DatMod)
{
    // The lambda captures nothing, so it stays valid for as long as the data module keeps it.
    DatMod.Services().RunAutoBackUp = [](const QString& name, const QString& connectionString, bool showErrors) {
        RunAutoBackUp(name, connectionString, showErrors);
    };
}
