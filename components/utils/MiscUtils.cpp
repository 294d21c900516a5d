/*
 * Converts loosely typed input (text and variants) into numbers, and keeps the application
 * responsive during a wait. The variant readers share one pattern: null gives zero, a zk::Currency
 * is taken directly, and other types are converted or end in an exception. Text read as a word
 * goes through a strict 32-bit parser first and is cut to 16 bits afterwards.
 */
#include "MiscUtils.h"

#include "Exceptions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <optional>

namespace {

std::optional<qint32> parseInt32(const QString& text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    // The sign and prefix are already removed, but toLongLong would accept another sign or leading
    // blanks. This check rejects texts such as "--5", "$-5" and "- 5".
    if (t.isEmpty() || t.startsWith(u'-') || t.startsWith(u'+') || t.front().isSpace()) return std::nullopt;
    bool ok = false;
    const qint64 magnitude = t.toLongLong(&ok, base);
    if (!ok) return std::nullopt;
    // The magnitude is held in 64 bits so that "-2147483648" passes, although 2147483648 itself
    // does not fit a qint32.
    const qint64 v = negative ? -magnitude : magnitude;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return qint32(v);
}

zk::EConvertError notConvertible(const QVariant& value, const char* what)
{
    return zk::EConvertError(
        QStringLiteral("%1 を%2に変換できません。").arg(value.toString(), QString::fromUtf8(what)));
}

bool isNull(const QVariant& value) { return !value.isValid() || value.isNull(); }

}  // namespace

qint64 TruncDecimal(zk::Currency amount) { return amount.truncated(); }

bool TryStrToWord(const QString& text, quint16& value)
{
    const std::optional<qint32> v = parseInt32(text);
    // Negative numbers wrap as well: "-1" stores 65535 and returns true.
    value = v ? quint16(quint32(*v) & 0xFFFF) : 0;
    return v.has_value();
}

void WaitProcessMessages(int milliseconds)
{
    // QDeadlineTimer takes -1 as "never expires", so negative waits are raised to 0. The loop
    // tests its condition last, so a wait of 0 still processes events once.
    QDeadlineTimer deadline(qMax(0, milliseconds));
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The short sleep keeps the loop from using a full processor core while no events arrive.
        if (!deadline.hasExpired()) QThread::msleep(1);
    } while (!deadline.hasExpired());
}

zk::Currency VarToCurrNull(const QVariant& value)
{
    if (isNull(value)) return {};
    const QMetaType type = value.metaType();
    // A custom type's id is not a compile-time constant, so this comparison cannot be a case of
    // the switch.
    if (type == QMetaType::fromType<zk::Currency>()) return value.value<zk::Currency>();
    switch (type.id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return zk::Currency::parse(value.toString());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return zk::Currency::fromInt(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Above INT64_MAX the cast below would turn the amount negative.
        if (value.toULongLong() > quint64(INT64_MAX)) throw zk::EMathError(QStringLiteral("金額の範囲を超えています。"));
        return zk::Currency::fromInt(qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return zk::Currency::fromDouble(value.toDouble());
    default:
        throw notConvertible(value, "金額");
    }
}

double VarToFloatNull(const QVariant& value)
{
    if (isNull(value)) return 0.0;
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<zk::Currency>()) return value.value<zk::Currency>().toDouble();
    if (type.id() == QMetaType::QString || type.id() == QMetaType::QByteArray) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (!ok) throw notConvertible(value, "数値");
        return d;
    }
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok) throw notConvertible(value, "数値");
    return d;
}
