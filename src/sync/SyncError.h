#pragma once

#include "config/TextId.h"

#include <QString>
#include <functional>

struct DavError;

// Why a sync step failed: a kind, which the interface words in its own language,
// and the technical detail that goes into that sentence as it is (method and
// address with curl's or the server's own words, a file, an object on the
// server). Window-free: the texts come from whoever shows the sentence. Several
// kinds may share a sentence; the detail tells them apart.
struct SyncError {
    enum Kind {
        None,
        Other,            // words from elsewhere (an older program on the channel): the detail alone
        NotSetUp,
        Running,          // a round is running already
        Unreachable,      // no answer from the server
        LoginRefused,     // the server refused the user or password
        ServerRefused,    // any other refusal
        NoRoom,           // the server is full
        BadAnswer,        // an answer that cannot be read
        BadAddress,       // not an http(s) address of a folder
        PlainHttp,        // http to another computer
        UserInAddress,
        WrongPassphrase,  // the passphrase does not open the server's vault
        VaultDamaged,
        Damaged,          // an object on the server does not open
        CannotRead,       // a file of this computer
        CannotWrite,      // a file or folder of this computer
        CannotApply,      // the notes here could not take a batch in
        AccountUnreadable,
        NoMemory,         // deriving the key
        NoCipher,         // the cipher library did not start
        EmptyPassphrase,
        Off,              // left off after a restore until the user turns it on
    };
    Kind kind = None;
    QString detail;

    SyncError() = default;
    SyncError(Kind k, QString d = QString()) : kind(k), detail(std::move(d)) {}
    static SyncError of(const DavError& error);

    bool isNull() const { return kind == None; }
    // The sentence in the language of `text`.
    QString text(const std::function<QString(TextId)>& text) const;
    // The name of the kind as stored and sent ("unreachable"); unknown names read as Other.
    QString kindName() const;
    static Kind kindFrom(const QString& name);
    // The text that words `kind`.
    static TextId textOf(Kind kind);

    friend bool operator==(const SyncError& a, const SyncError& b) {
        return a.kind == b.kind && a.detail == b.detail;
    }
};
