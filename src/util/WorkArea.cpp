#include "util/WorkArea.h"

#include <QtGlobal>

namespace {

// The start of a span of `length` inside [low, low + room), as near to `wanted` as allowed.
int fitSpan(int wanted, int length, int low, int room) {
    if (length >= room)
        return low;
    return qBound(low, wanted, low + room - length);
}

} // namespace

QRect FitIntoWorkArea(const QRect& wanted, const QRect& workArea, const QMargins& frame, const QSize& minimum) {
    const QRect inner = workArea.marginsRemoved(frame);
    if (!inner.isValid())
        return wanted;
    const QSize size = wanted.size().boundedTo(inner.size()).expandedTo(minimum.expandedTo(QSize(1, 1)));
    return QRect(fitSpan(wanted.x(), size.width(), inner.x(), inner.width()),
                 fitSpan(wanted.y(), size.height(), inner.y(), inner.height()), size.width(), size.height());
}
