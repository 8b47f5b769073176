// curl's own copies of the server password are overwritten before they are freed.
#include "web/CurlSetup.h"
#include "web/WebDavClient.h"
#include "web/WebUtils.h"

#include "HttpTestServer.h"

#include <QBuffer>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>

namespace {

constexpr char kWipePassword[] = "Zebra-7781-pw";
// What curl keeps besides the password itself: the Authorization header's base64
// of "ann:Zebra-7781-pw".
const QByteArray kWipeToken = QByteArray("ann:Zebra-7781-pw").toBase64();

std::atomic<int> blocksHolding{0}; // freed blocks that held the password, as curl left them
std::atomic<int> blocksFreed{0};
std::atomic<int> blocksLeftUnwiped{0};

bool holds(const unsigned char* data, std::size_t size, const QByteArray& what) {
    return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)).contains(what);
}

void watchBlock(const unsigned char* data, std::size_t size, bool wiped) {
    if (!wiped) {
        ++blocksFreed;
        if (holds(data, size, kWipePassword) || holds(data, size, kWipeToken))
            ++blocksHolding;
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0) {
            ++blocksLeftUnwiped;
            return;
        }
    }
}

TEST(CurlWipe, BlocksHoldingThePasswordAreZeroWhenCurlFreesThem) {
    qputenv("no_proxy", "127.0.0.1");
    HttpTestServer server;
    server.serveBody("/dav/x", "payload");
    ASSERT_TRUE(CurlReady());
    SetCurlBlockObserverForTest(watchBlock);
    {
        WebDavClient dav(server.base() + QStringLiteral("/dav/"), QStringLiteral("ann"),
                         SecretText(QString::fromLatin1(kWipePassword)));
        QByteArray data;
        DavError error;
        ASSERT_TRUE(dav.Get(QStringLiteral("x"), &data, &error)) << error.detail.toStdString();
        EXPECT_EQ(data, "payload");
        // A second request on the same handle still carries the password.
        ASSERT_TRUE(dav.Get(QStringLiteral("x"), &data, &error)) << error.detail.toStdString();
        EXPECT_TRUE(server.lastRequest().contains("Authorization: Basic " + kWipeToken));
    }
    // Plain downloads go through the same allocator.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(UrlGet(server.url(QStringLiteral("/dav/x")), buffer));
    EXPECT_EQ(bytes, "payload");
    SetCurlBlockObserverForTest(nullptr);

    EXPECT_GT(blocksFreed.load(), 0);
    // curl did copy the password (so the check below saw those copies) ...
    EXPECT_GE(blocksHolding.load(), 2) << "the password and its header went around the allocator";
    // ... and every block it freed was zero by then.
    EXPECT_EQ(blocksLeftUnwiped.load(), 0);
}

} // namespace
