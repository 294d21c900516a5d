#pragma once
// The vocabulary of Paradox tables: field kinds, field definitions and the
// failure every table operation raises.
//
// Values travel as QVariant; a null QVariant is NULL:
//   Alpha, Memo   QString (text in the file is CP932; an empty text and NULL
//                 are the same on disk and read back as NULL)
//   Date          QDate
//   Short         int (-32767..32767)
//   Long, AutoInc int (-2147483647..2147483647)
//   Money         zk::Currency (a binary double in the file: amounts whose
//                 four decimals a double cannot hold exactly are refused)
//   Number        double
//   Logical       bool
#include "Exceptions.h"

#include <QList>
#include <QString>

namespace zk::px {

enum class TParadoxFieldType {
    Alpha,    // text of at most Size bytes
    Date,
    Short,    // 16-bit integer
    Long,     // 32-bit integer
    Money,
    Number,   // floating point
    Logical,
    Memo,     // text; its first Size bytes are kept in the row, all of it in the ".MB" file
    AutoInc,  // 32-bit integer the engine numbers; written as given here
};

struct TParadoxField {
    QString Name;
    TParadoxFieldType Type = TParadoxFieldType::Long;
    // Alpha: bytes (1..255). Memo: bytes kept in the row (1..240). Others: 0.
    int Size = 0;

    friend bool operator==(const TParadoxField&, const TParadoxField&) = default;
};

using TParadoxFields = QList<TParadoxField>;

// Any failure of a table: a file that cannot be read or written, a damaged
// file, a value that does not fit its field. The message names the file.
class EParadoxError : public zk::Exception {
public:
    using zk::Exception::Exception;
};

// Bytes a field takes in a row.
int FieldRecordSize(const TParadoxField& field);
QString FieldTypeName(TParadoxFieldType type);

}  // namespace zk::px
