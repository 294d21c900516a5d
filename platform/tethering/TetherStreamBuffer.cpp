#include "TetherStreamBuffer.h"

#include <utility>

#include <QIODevice>

#include <sys/mman.h>
#include <unistd.h>

namespace zk::tether {

namespace tetherStreamBufferDetail {
constexpr quintptr LargePage = 2 * 1024 * 1024;
// Below this a stream is small enough that its pages do not matter.
constexpr qint64 LargeBufferBytes = 2 * qint64(LargePage);
// How far ahead of the data the pages are made present.
constexpr qint64 AheadBytes = 4 * qint64(LargePage);
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older kernels refuse it, which is harmless
#endif

quintptr smallPage()
{
    static const quintptr p = quintptr(sysconf(_SC_PAGESIZE));
    return p;
}
}  // namespace tetherStreamBufferDetail

TTetherStreamBuffer::TTetherStreamBuffer(qint64 size) : FData(qMax<qint64>(size, 0), Qt::Uninitialized)
{
    using namespace tetherStreamBufferDetail;
    if (FData.size() < LargeBufferBytes) {
        FReserved = FData.size();
        return;
    }
    // A buffer this size is a mapping of its own; the advice covers it from
    // the page it starts in, so every whole large page inside can be one.
    const quintptr page = smallPage();
    const quintptr begin = quintptr(FData.data()) & ~(page - 1);
    const quintptr end = (quintptr(FData.data()) + quintptr(FData.size()) + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void TTetherStreamBuffer::reserveAhead(qint64 upTo)
{
    using namespace tetherStreamBufferDetail;
    if (upTo <= FReserved)
        return;
    const qint64 to = qMin<qint64>(FData.size(), upTo + AheadBytes);
    const quintptr page = smallPage();
    // Whole pages inside the buffer only: the ones at its ends fault as usual.
    const quintptr begin = (quintptr(FData.data()) + quintptr(FReserved) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(FData.data()) + quintptr(to)) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    FReserved = to;
}

qint64 TTetherStreamBuffer::ReadFrom(QIODevice& device, qint64 max)
{
    const qint64 n = qMin(max, Left());
    if (n <= 0)
        return 0;
    reserveAhead(FFilled + n);
    const qint64 got = device.read(FData.data() + FFilled, n);
    if (got <= 0)
        return 0;
    FFilled += got;
    return got;
}

QByteArray TTetherStreamBuffer::Take()
{
    QByteArray out = std::exchange(FData, QByteArray());
    if (out.size() > FFilled)
        out.truncate(FFilled);
    FFilled = 0;
    FReserved = 0;
    return out;
}

}  // namespace zk::tether
