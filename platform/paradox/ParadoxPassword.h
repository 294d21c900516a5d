#pragma once
// Table passwords. pxlib reads an encrypted table without its password, so
// a password is checked here: the header keeps a checksum of it, computed
// over the text's CP932 bytes.
#include <QString>

namespace zk::px {

// The checksum a table protected by `password` keeps in its header.
quint32 PasswordChecksum(const QString& password);
// Whether `password` opens a table with header checksum `encryption`
// (any text opens a table that is not encrypted).
bool PasswordOpens(quint32 encryption, const QString& password);

}  // namespace zk::px
