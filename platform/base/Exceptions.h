#pragma once
// The one small hierarchy of failures: every exception the suite raises on
// purpose carries a message meant for the user and derives from zk::Exception.
#include <QByteArray>
#include <QString>
#include <exception>

namespace zk {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text that does not read as the value asked for (a number, a date, a money amount).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Arithmetic that leaves the range of its type or divides by zero.
class EMathError : public Exception {
public:
    using Exception::Exception;
};

// A programming error caught at run time: a broken precondition.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

// A program that does not install a service its windows call (a seam):
// each program checks its seams when it starts, so no user meets one.
class EMissingSeam : public EAssertionFailed {
public:
    explicit EMissingSeam(const QString& seam)
        : EAssertionFailed(QStringLiteral("プログラムの誤り: %1 が組み込まれていません。").arg(seam))
    {
    }
};

}  // namespace zk
