/*
 * Runs one transfer per thread object. run() does the download, polls the atomic FStop through the
 * transfer's callback and emits Done. The finished signal then deletes the object through
 * deleteLater, which clears the owner's QPointer.
 */
#include "messages/core/UrlThreads.h"

#include "util/StrUtils.h"
#include "web/WebUtils.h"

#include <QBuffer>

TGetUrlStrThread::TGetUrlStrThread(const QString& url, const QString& param, CodePage codePage)
    : FUrl(url), FParam(param), FCodePage(codePage) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TGetUrlStrThread::run() {
    QString result;
    try {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // UrlGetText, but with a way to stop between blocks.
        if (UrlGet(FUrl + FParam, buffer, [this](bool& cancel, qint64) { cancel = FStop; }, kUrlTextLimit))
            result = DecodeText(bytes, false, FCodePage);
    } catch (...) {
        result.clear();
    }
    // Done comes on every path; a thrown exception leaves the text empty.
    emit Done(result);
}

TGetUrlBinThread::TGetUrlBinThread(const QString& url, const QString& fileName, qint64 fileSize)
    : FUrl(url), FFileName(fileName), FFileSize(fileSize) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TGetUrlBinThread::CallBack(qint64 receiveSize, bool& isStop) {
    // Once stopped, no further progress is reported.
    isStop = FStop;
    if (isStop)
        return;
    if (FProgressFunc)
        FProgressFunc(receiveSize);
    emit Progressed(receiveSize);
}

void TGetUrlBinThread::run() {
    bool result = false;
    try {
        result = UrlDownload(FUrl, FFileName, FFileSize,
                             [this](bool& cancel, qint64 received) { CallBack(received, cancel); });
    } catch (...) {
        result = false;
    }
    // A stop reports failure even when the file arrived whole.
    emit Done(result && !FStop, FStop);
}
