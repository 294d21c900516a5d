#pragma once
// The phone backup stream: the form in which books travel between the PC
// and the phone edition, over the link, as ".ibzbk" files and as automatic
// backups. All integers are little-endian; a header text is an Int32 byte
// count N followed by N bytes of UTF-16LE (no terminator):
//
//   magic        "ZumiFmxData001" (written here) or "ZumiFmxData002" (read)
//   DataName     the book's name
//   RecDate      local time of packing, "yyyy/MM/dd HH:mm:ss"
//   MachineName  the computer's name (may be empty)
//   UserName     the log-on name (may be empty)
//   FileName     the database file's name without its folder
//   TerminalId   who made the stream: "Parent" for a book made on the PC,
//                "PC版SMダミー" for a phone database packed on the PC, else
//                the phone's own identifier
//   database     the database file in zlib format, to the end of the stream
//
// A reader takes header texts of at most 50 characters (the phone edition
// reads these streams too), so packing refuses a book name, file name or
// terminal longer than that before it writes anything, and cuts the
// computer and user names, which only inform, to it.
#include "SyncFiles.h"

#include <QString>

class QIODevice;

// The exchange a link or a file operation is about; the number is also the
// description text of streams sent to the phone.
enum TSyncMode : std::uint8_t {
    smNon = 0,
    smDirect = 1,         // open the phone's current book on the PC and write it back
    smNewPcToSm = 2,      // start the phone's book from a PC book
    smSaveFile = 3,       // save the phone's book as a backup file on the PC
    smSendFile = 4,       // send a backup file from the PC to the phone
    smMerge = 5,          // merge the phone's book into a PC book and send the result back
    smMergeFromFile = 6,  // merge a phone book file into a PC book and offer to rewrite the file
    smFileDirect = 7,     // open a phone book file on the PC and offer to save it back
};

struct TBackupInfo {
    QString RecDate;
    QString MachineName;
    QString UserName;
    QString FileName;
    QString DataName;
    QString TerminalId;
    TBackUpVersion BackUpVersion = buVersion1;
};

namespace FmxBackupText {
inline const QString Magic1 = QStringLiteral("ZumiFmxData001");
inline const QString Magic2 = QStringLiteral("ZumiFmxData002");
inline const QString NotOurs = QStringLiteral("ずみか君のデータではありません。");
inline const QString BadHeader = QStringLiteral("不正なバックアップヘッダーです。");
inline const QString Damaged = QStringLiteral("データが破損しています。");
inline const QString ParentTerminal = QStringLiteral("Parent");
inline const QString PcDummyTerminal = QStringLiteral("PC版SMダミー");
}  // namespace FmxBackupText

class TFmxBackup {
public:
    static constexpr int HeaderTextMaxLength = 50;  // characters (UTF-16 units)
    static constexpr qint64 BlockSize = 1 << 20;

    // Appends a whole stream for the database file to `inResultStream`,
    // compressing through memory, or with inByFile through the scratch file
    // CompressFileName() (removed afterwards). Raises before writing
    // anything when a header text cannot be read back, or the file cannot
    // be read.
    static void MakeBackupStream(const QString& inTerminalId, const QString& inDataName, const QString& inDBFileName,
                                 QIODevice& inResultStream, bool inByFile);
    // The header, read from the start of the stream; the stream is left just
    // behind it. Wrong magic: "ずみか君のデータではありません。"; a text
    // longer than 50 characters, with a negative count, or cut short:
    // "データが破損しています。"; another version after the six texts:
    // "不正なバックアップヘッダーです。".
    static TBackupInfo ReadBackUpInfo(QIODevice& inStream);
    // The header, then the database inflated into `inResultStream`. Damage,
    // a compressed part that ends before its end mark, and a database larger
    // than GetMaxInflateSize() raise; what was written so far stays in the
    // target.
    static TBackupInfo ReadDecompessBackupStream(QIODevice& inZipStream, QIODevice& inResultStream);
    // The same from a file into a new database file, which appears only when
    // it was inflated whole (an existing one is replaced then).
    static TBackupInfo ReadDecompessBackUpFile(const QString& inFileName, const QString& inTmpDBFileName);
    // Writes a stream into `inBackupFileName` (DefaultBackupFileName() when
    // empty) through the scratch file; the file appears only when written
    // whole. Returns the name used.
    static QString MakeBackupFile(const QString& inTerminalId, const QString& inDataName,
                                  const QString& inDBFullFileName, const QString& inBackupFileName);
    // Names and places a backup file by its kind (GetBackupFolder; the book
    // name without characters file names may not hold, then for btManual
    // and btSend the time "yyMMddHHmmss" and ".ibzbk", for btAutoStart
    // "_Start.ibzbk", for btAutoEnd "_End.ibzbk", for btInbox nothing) and
    // writes it. Returns its full name.
    static QString SaveBackupFile(const QString& inTerminalId, const QString& inDataName,
                                  const QString& inDBFullFileName, TBackUpType inBackUpType);
};
