#include "ParadoxPassword.h"

#include "Cp932.h"
#include "PxInternal.h"

namespace zk::px {

quint32 PasswordChecksum(const QString& password)
{
    const QByteArray bytes = Cp932::encode(password);
    if (bytes.isEmpty()) return 0;
    return quint32(px_passwd_checksum(bytes.constData()));
}

bool PasswordOpens(quint32 encryption, const QString& password)
{
    if (encryption == 0) return true;
    // A text with a character CP932 cannot hold was never a table's password.
    int unmappable = 0;
    const QByteArray bytes = Cp932::encode(password, &unmappable);
    if (unmappable != 0 || bytes.isEmpty() || bytes.contains('\0')) return false;
    return quint32(px_passwd_checksum(bytes.constData())) == encryption;
}

}  // namespace zk::px
