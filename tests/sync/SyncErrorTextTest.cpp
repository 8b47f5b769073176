// Every error a user can see is an interface text of both languages, with its detail.
#include "sync/SyncError.h"
#include "sync/SyncSummary.h"

#include "config/InterfaceTexts.h"
#include "config/Language.h"
#include "web/WebDavClient.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// One row per kind: the detail given and the exact sentence expected in each language.
struct ErrorTextCase {
    SyncError::Kind kind;
    const char* detail;
    const char* english;
    const char* chinese;
};

// Several kinds share one sentence and differ only by the detail in brackets. Kinds with an empty
// detail show no brackets. NoMemory and NoCipher show "Sync failed:" followed by the detail. Other
// shows its detail alone.
const ErrorTextCase kErrorTexts[] = {
    {SyncError::NotSetUp, "", "Sync is not set up.", "尚未设置同步。"},
    {SyncError::Running, "", "Syncing...", "正在同步..."},
    {SyncError::Unreachable, "PROPFIND http://127.0.0.1:1/: Couldn't connect to server",
     "The server cannot be reached or refused a request (PROPFIND http://127.0.0.1:1/: Couldn't connect to server).",
     "无法连接服务器，或服务器拒绝了请求（PROPFIND http://127.0.0.1:1/: Couldn't connect to server）。"},
    {SyncError::ServerRefused, "MOVE log/a: 403 Forbidden",
     "The server cannot be reached or refused a request (MOVE log/a: 403 Forbidden).",
     "无法连接服务器，或服务器拒绝了请求（MOVE log/a: 403 Forbidden）。"},
    {SyncError::NoRoom, "PUT log/a/t1: 507 Insufficient Storage",
     "The server cannot be reached or refused a request (PUT log/a/t1: 507 Insufficient Storage).",
     "无法连接服务器，或服务器拒绝了请求（PUT log/a/t1: 507 Insufficient Storage）。"},
    {SyncError::BadAnswer, "PROPFIND log/: 207",
     "The server cannot be reached or refused a request (PROPFIND log/: 207).",
     "无法连接服务器，或服务器拒绝了请求（PROPFIND log/: 207）。"},
    {SyncError::LoginRefused, "GET vault: 401 Unauthorized",
     "The server refused the user or the server password (GET vault: 401 Unauthorized).",
     "服务器拒绝了用户名或服务器密码（GET vault: 401 Unauthorized）。"},
    {SyncError::WrongPassphrase, "https://dav/J/vault",
     "The notes on the server do not open with this sync passphrase, or are damaged (https://dav/J/vault).",
     "服务器上的笔记无法用此同步口令打开，或已损坏（https://dav/J/vault）。"},
    {SyncError::VaultDamaged, "https://dav/J/vault",
     "The notes on the server do not open with this sync passphrase, or are damaged (https://dav/J/vault).",
     "服务器上的笔记无法用此同步口令打开，或已损坏（https://dav/J/vault）。"},
    {SyncError::Damaged, "log/ab12/0000000003",
     "The notes on the server do not open with this sync passphrase, or are damaged (log/ab12/0000000003).",
     "服务器上的笔记无法用此同步口令打开，或已损坏（log/ab12/0000000003）。"},
    {SyncError::BadAddress, "ftp://x/",
     "This address cannot be used (ftp://x/): give the https address of a folder, without user or password; plain "
     "http only on this computer.",
     "无法使用此地址（ftp://x/）：请填写文件夹的 https 地址，不要包含用户名或密码；明文 http 仅限本机。"},
    {SyncError::PlainHttp, "example.org",
     "This address cannot be used (example.org): give the https address of a folder, without user or password; "
     "plain http only on this computer.",
     "无法使用此地址（example.org）：请填写文件夹的 https 地址，不要包含用户名或密码；明文 http 仅限本机。"},
    {SyncError::UserInAddress, "https://ann@dav/",
     "This address cannot be used (https://ann@dav/): give the https address of a folder, without user or "
     "password; plain http only on this computer.",
     "无法使用此地址（https://ann@dav/）：请填写文件夹的 https 地址，不要包含用户名或密码；明文 http 仅限本机。"},
    {SyncError::CannotRead, "/d/Sync/state", "Cannot read or write /d/Sync/state on this computer (is the disk full?).",
     "无法读写本机上的 /d/Sync/state（磁盘是否已满？）。"},
    {SyncError::CannotWrite, "/d/Sync/outbox/",
     "Cannot read or write /d/Sync/outbox/ on this computer (is the disk full?).",
     "无法读写本机上的 /d/Sync/outbox/（磁盘是否已满？）。"},
    {SyncError::CannotApply, "/d/", "Cannot read or write /d/ on this computer (is the disk full?).",
     "无法读写本机上的 /d/（磁盘是否已满？）。"},
    {SyncError::AccountUnreadable, "/d/Sync/account",
     "The sync settings cannot be read (/d/Sync/account). Sync stays off, and the file is kept as it is.",
     "无法读取同步设置（/d/Sync/account）。同步保持关闭，该文件保持原样。"},
    {SyncError::NoMemory, "crypto_pwhash", "Sync failed: crypto_pwhash", "同步失败：crypto_pwhash"},
    {SyncError::NoCipher, "sodium_init", "Sync failed: sodium_init", "同步失败：sodium_init"},
    {SyncError::EmptyPassphrase, "", "Fill in the folder on the server and the sync passphrase.",
     "请填写服务器上的文件夹和同步口令。"},
    // Words from elsewhere (an older program's reply) are shown as they came.
    {SyncError::Other, "the round failed", "the round failed", "the round failed"},
};

// Both tables are loaded before any test body runs, and a failed load aborts the test. The two
// lambdas capture this, so they always read this fixture's loaded tables.
struct SyncErrorTexts : testing::Test {
    InterfaceTexts english, chinese;
    std::function<QString(TextId)> inEnglish = [this](TextId id) { return english.GetLangText(id); };
    std::function<QString(TextId)> inChinese = [this](TextId id) { return chinese.GetLangText(id); };
    void SetUp() override {
        ASSERT_TRUE(english.Load(LangEnglish));
        ASSERT_TRUE(chinese.Load(LangChinese));
    }
};

// Each row is checked in both languages, and its kind must survive being turned into a name and
// back.
TEST_F(SyncErrorTexts, EachKindHasItsSentenceInBothLanguagesWithItsDetail) {
    for (const ErrorTextCase& c : kErrorTexts) {
        // The detail is read as UTF-8, the same way as the expected sentences.
        const SyncError error(c.kind, QString::fromUtf8(c.detail));
        EXPECT_EQ(error.text(inEnglish), QString::fromUtf8(c.english)) << c.english;
        EXPECT_EQ(error.text(inChinese), QString::fromUtf8(c.chinese)) << c.english;
        // Stored and sent by name, read back the same.
        EXPECT_EQ(SyncError::kindFrom(error.kindName()), c.kind) << c.english;
    }
    // Every kind is in the table above.
    for (int k = SyncError::Other; k <= SyncError::EmptyPassphrase; ++k) {
        // Every integer from Other to EmptyPassphrase must have a row, so a new kind placed in
        // that range without a row fails here.
        const bool listed = std::any_of(std::begin(kErrorTexts), std::end(kErrorTexts),
                                        [k](const ErrorTextCase& c) { return c.kind == k; });
        EXPECT_TRUE(listed) << "kind " << k;
    }
    // An unknown name falls back to Other, while an empty name gives None, the no-error kind.
    EXPECT_EQ(SyncError::kindFrom(QStringLiteral("from-a-newer-program")), SyncError::Other);
    EXPECT_EQ(SyncError::kindFrom(QString()), SyncError::None);
}

TEST_F(SyncErrorTexts, TheSummaryLineWrapsTheErrorInTheSameLanguage) {
    // Only the error is set, so the line is "Sync failed:" followed by the error's own sentence in
    // the same language.
    SyncSummary summary;
    summary.error = SyncError(SyncError::Unreachable, QStringLiteral("PROPFIND https://dav/: Timeout was reached"));
    EXPECT_EQ(summary.Text(inEnglish), QStringLiteral("Sync failed: The server cannot be reached or refused a request "
                                                      "(PROPFIND https://dav/: Timeout was reached)."));
    EXPECT_EQ(summary.Text(inChinese),
              QString::fromUtf8("同步失败：无法连接服务器，或服务器拒绝了请求（PROPFIND https://dav/: Timeout was reached）。"));
    // Positional fields; the 3, 5 and 1 come out as sent, received and conflict copies.
    summary = SyncSummary{true, {}, 3, 5, 1, {}};
    EXPECT_EQ(summary.Text(inEnglish), QStringLiteral("Sync: 3 sent, 5 received, 1 conflict copies."));
    // What waits, after the result; a long list is cut to its first few.
    summary.holes = QStringList{QStringLiteral("log/ab12/0000000007")};
    // Four set-aside names: the text shows the first three, then "..." and the full count (4). The
    // single hole is listed whole.
    summary.setAside = QStringList{QStringLiteral("log/x1/0000000001"), QStringLiteral("log/x2/0000000001"),
                                   QStringLiteral("log/x3/0000000001"), QStringLiteral("log/x4/0000000001")};
    EXPECT_EQ(summary.Text(inEnglish),
              QStringLiteral("Sync: 3 sent, 5 received, 1 conflict copies. Waiting for objects the server does not "
                             "list: log/ab12/0000000007. Set aside, as they do not open: log/x1/0000000001, "
                             "log/x2/0000000001, log/x3/0000000001, ... (4)."));
    // The Chinese text is only checked for containing the set-aside part, not word for word.
    EXPECT_TRUE(summary.Text(inChinese).contains(QString::fromUtf8("已搁置：log/x1/0000000001")));
}

TEST(SyncErrorKinds, EachWebDavFailureKeepsItsKindAndLine) {
    // Each DavError kind maps to the SyncError kind of the same name, except Refused, which
    // becomes ServerRefused.
    const std::pair<DavError::Kind, SyncError::Kind> kinds[] = {
        {DavError::BadAddress, SyncError::BadAddress},     {DavError::PlainHttp, SyncError::PlainHttp},
        {DavError::UserInAddress, SyncError::UserInAddress}, {DavError::Unreachable, SyncError::Unreachable},
        {DavError::LoginRefused, SyncError::LoginRefused}, {DavError::NoRoom, SyncError::NoRoom},
        {DavError::Refused, SyncError::ServerRefused},     {DavError::BadAnswer, SyncError::BadAnswer},
    };
    for (const auto& [dav, sync] : kinds) {
        // The request line given to the DavError must come through unchanged as the detail.
        const SyncError error = SyncError::of(DavError{dav, QStringLiteral("GET x: 1")});
        EXPECT_EQ(error.kind, sync) << int(dav);
        EXPECT_EQ(error.detail, QStringLiteral("GET x: 1"));
    }
    // A default DavError means no failure, so the SyncError made from it is null.
    EXPECT_TRUE(SyncError::of(DavError{}).isNull());
}

} // namespace
