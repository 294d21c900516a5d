/*
 * Turns an engine status into an exception that callers can classify. makeDatabaseError walks the
 * status vector, collects the gds codes of the chain and the first operating system error, and
 * builds a DatabaseError around the formatted text. The yes/no tests and userHint then work from
 * those stored numbers, not from the message, so rewording a message cannot change how an error is
 * classified.
 */
#include "FbError.h"

#include "Engine.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <cerrno>

namespace zk::db {

DatabaseError::DatabaseError(QString message, int sqlCode, int gdsCode, std::vector<intptr_t> codes)
    : zk::Exception(std::move(message)), m_sqlCode(sqlCode), m_gdsCode(gdsCode), m_codes(std::move(codes))
{
    // An error made from a single code, without a chain, must still answer hasCode, so that code
    // becomes a chain of one.
    if (m_codes.empty() && gdsCode != 0) m_codes.push_back(gdsCode);
}

bool DatabaseError::hasCode(int code) const
{
    return std::find(m_codes.begin(), m_codes.end(), intptr_t(code)) != m_codes.end();
}

bool DatabaseError::isLockConflict() const
{
    return hasCode(gds::lock_conflict) || hasCode(gds::deadlock) || hasCode(gds::update_conflict) ||
           hasCode(gds::lock_timeout);
}

bool DatabaseError::isDamage() const
{
    return hasCode(gds::bug_check) || hasCode(gds::db_corrupt) || hasCode(gds::badpage);
}

bool DatabaseError::isConnectionLost() const
{
    return hasCode(gds::net_read_err) || hasCode(gds::net_write_err) || hasCode(gds::conn_lost) ||
           hasCode(gds::lost_db_connection) || hasCode(gds::att_shutdown);
}

QString DatabaseError::userHint(bool serverBook) const
{
    // The first match wins, so order matters: a chain can hold network_error together with
    // net_connect_err, and the general network hint further down would otherwise hide the more
    // precise ones.
    if (isLoginRefused())
        return QStringLiteral("サーバーがユーザー名またはパスワードを受け付けませんでした。"
                              "接続設定のユーザー名とパスワードを確認してください。");
    if (hasCode(gds::net_lookup_err))
        return QStringLiteral("サーバーが見つかりません。接続設定のサーバー名を確認してください。");
    // Only these system errors mean the host was not reached; another one, such as ECONNREFUSED,
    // falls through to the port hint below.
    if (hasCode(gds::net_connect_err) && (m_osError == ENETUNREACH || m_osError == EHOSTUNREACH ||
                                          m_osError == ETIMEDOUT))
        return QStringLiteral("サーバーまでネットワークが届きません。ネットワークにつながっているか、接続設定の"
                              "サーバー名を確認してください。");
    if (hasCode(gds::net_connect_err))
        return QStringLiteral("サーバーがそのポートで応答しません。サーバーが動いているか、接続設定のサーバー名と"
                              "ポートを確認してください。");
    if (hasCode(gds::network_error) || isConnectionLost())
        return QStringLiteral("サーバーとの通信ができません。ネットワークにつながっているか、サーバーが動いているか"
                              "確認してください。");
    if (serverBook && hasCode(gds::io_error))
        return QStringLiteral("サーバーにデータファイルが見つかりません。接続設定のデータファイル名が、サーバーから"
                              "見たパスになっているか確認してください。");
    if (hasCode(gds::bad_db_format) || hasCode(gds::wrong_ods))
        return QStringLiteral("このファイルはこのプログラムで開けるデータベースではありません。"
                              "InterBase形式のファイルには対応していません。ファイルは変更していません。");
    if (hasCode(gds::io_error))
        return QStringLiteral("データベースファイルを開けません。ファイルがあるか、読み書きできるか確認してください。");
    if (isLockConflict())
        return QStringLiteral("ほかのプログラムがこのデータを使用中です。");
    return {};
}

DatabaseError makeDatabaseError(Firebird::IStatus* status, const QString& context, const QString& book)
{
    const intptr_t* vector = status->getErrors();
    std::vector<intptr_t> codes;
    int first = 0;
    int osError = 0;
    // Entries are a kind and a value, except isc_arg_cstring, which takes three slots. Without the
    // extra step its pointer would be read as the next kind and the rest of the walk would be out
    // of step. For gds, 335544345, end, the result is one code, which is also `first`.
    for (const intptr_t* p = vector; *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        const intptr_t value = *p++;
        if (kind == isc_arg_gds) {
            codes.push_back(value);
            if (first == 0) first = int(value);
        } else if (kind == isc_arg_unix && osError == 0) {
            osError = int(value);
        } else if (kind == isc_arg_cstring) {
            ++p;  // a length came first, the pointer follows
        }
    }
    const int sqlCode = isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(vector));

    char buffer[2048];
    Engine::util()->formatStatus(buffer, sizeof buffer, status);
    QString text = QString::fromUtf8(buffer).trimmed();
    if (!context.isEmpty()) text = context + QStringLiteral("\n") + text;
    DatabaseError error(text, sqlCode, first, std::move(codes));
    error.setOsError(osError);
    if (!error.isDamage()) return error;
    const QString damaged = book.isEmpty()
        ? QStringLiteral("家計簿のファイルが壊れている可能性があります。")
        : QStringLiteral("家計簿のファイルが壊れている可能性があります: %1").arg(book);
    // The codes move into the new error, while the system error is no constructor argument and has
    // to be set again.
    DatabaseError damage(damaged + QStringLiteral("\n「管理」画面の「家計簿の検査・修復」で検査と修復ができます。\n\n") + text,
                         error.sqlCode(), error.gdsCode(), std::move(error.m_codes));
    damage.setOsError(osError);
    return damage;
}

}  // namespace zk::db
