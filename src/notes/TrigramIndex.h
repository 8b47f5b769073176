#pragma once

#include <QString>
#include <QtGlobal>
#include <unordered_map>
#include <vector>

// Posting lists of short runs of code units over texts held in memory only.
//
// A key is one, two or three consecutive UTF-16 code units of a text as the
// caller folded it (a tag above the units tells the lengths apart), so a query of
// up to three units has one list that is exactly the documents holding it; a
// document is the sorted set of its keys, numbered 0, 1, ... in the order added. Documents are never changed or taken out here: their owner stops
// asking for the ones it replaced and builds a new index when too many are stale.
//
// Lists are delta- and varint-coded back to back in one buffer, with an
// uncompressed tail for the documents added since the last Freeze, so that an
// addition costs one append per key and the bulk stays near one byte a posting.
//
// Not thread-safe; a built index may be handed to another thread as a whole.
class TrigramIndex {
public:
    using Key = quint64;

    static constexpr Key UnitKey(char16_t a) { return (Key(2) << 48) | a; }
    static constexpr Key PairKey(char16_t a, char16_t b) { return (Key(1) << 48) | (Key(a) << 16) | b; }
    static constexpr Key TripleKey(char16_t a, char16_t b, char16_t c) {
        return (Key(a) << 32) | (Key(b) << 16) | c;
    }

    // The distinct keys of every run of one to three units of `text`, sorted.
    static std::vector<Key> KeysOf(const QString& text);
    // The keys a document holding `text` must hold: its one unit, its pair, or
    // its runs of three (empty for an empty text).
    static std::vector<Key> QueryKeysOf(const QString& text);

    // Adds a document; returns its id.
    quint32 Add(const std::vector<Key>& sortedKeys);
    // Moves the tail into the coded buffer.
    void Freeze();

    // The documents holding every key (sorted ids). May stop narrowing early
    // once few are left, so every id must still be confirmed. False when a list
    // does not decode: the index is damaged.
    bool Find(std::vector<Key> keys, std::vector<quint32>* docs) const;

    quint32 DocumentCount() const { return FDocuments; }
    qint64 PostingCount() const { return FPostings; }
    qint64 TailPostings() const { return FTailPostings; }
    // Memory held, containers' spare capacity included.
    qint64 ByteCount() const;
    // Every list decodes, strictly ascending, within the documents, and the
    // counts add up.
    bool Check() const;

    // Test hook: spoils the coded buffer as a bad write to memory would.
    void DamageForTest();

private:
    // Ids of one key, ascending; false when its coded list is damaged.
    bool decode(Key key, std::vector<quint32>* ids) const;
    qint64 sizeHint(Key key) const;

    std::vector<Key> FKeys;        // sorted
    std::vector<quint32> FOffsets{0}; // FKeys.size() + 1 offsets into FBytes, so one even when empty
    std::vector<quint32> FLast;    // last id of each coded list
    std::vector<quint8> FBytes;
    std::unordered_map<Key, std::vector<quint32>> FTail;
    quint32 FDocuments = 0;
    qint64 FPostings = 0;
    qint64 FTailPostings = 0;
};
