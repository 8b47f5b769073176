/*
 * Maps keys of one, two or three UTF-16 units to sorted lists of document ids. Add appends a
 * document's keys to FTail, a hash of plain id vectors; Freeze merges the tail into frozen
 * parallel arrays (sorted FKeys, FOffsets into FBytes, FLast holding each list's last id) where
 * each list is stored as its first id followed by varint gaps. Find intersects lists rarest first
 * and may stop early, so its result is a candidate set for callers to confirm. decode and Check
 * refuse any list whose bytes or order break these rules, which is how damage is detected.
 */
#include "notes/TrigramIndex.h"

#include <algorithm>
#include <limits>

namespace {

// Seven bits per byte, lowest first, the high bit marking that more follow; 300 is written as 0xAC
// 0x02.
void putVarint(std::vector<quint8>& out, quint32 value) {
    while (value >= 0x80) {
        out.push_back(quint8(value | 0x80));
        value >>= 7;
    }
    out.push_back(quint8(value));
}

// False on a value running past `end` or past 32 bits.
bool getVarint(const quint8*& at, const quint8* end, quint32* value) {
    quint32 result = 0;
    // At most five bytes; the fifth (shift 28) may carry only four bits, since more would pass 32.
    for (int shift = 0; shift < 35; shift += 7) {
        if (at == end)
            return false;
        const quint8 byte = *at++;
        if (shift == 28 && byte > 0x0f)
            return false;
        result |= quint32(byte & 0x7f) << shift;
        if (!(byte & 0x80)) {
            *value = result;
            return true;
        }
    }
    return false;
}

// A list is its first id, then the gaps to each next one (never 0).
bool decodeList(const quint8* at, const quint8* end, quint32 limit, std::vector<quint32>* ids) {
    quint32 id = 0;
    bool first = true;
    while (at < end) {
        quint32 gap = 0;
        // A zero gap after the first would repeat an id and break strict ascent.
        if (!getVarint(at, end, &gap) || (!first && gap == 0))
            return false;
        // Each id must stay below limit, the document count; the sum is taken in 64 bits so a huge
        // gap cannot wrap.
        if (quint64(first ? 0 : id) + gap >= limit)
            return false;
        id = first ? gap : id + gap;
        first = false;
        ids->push_back(id);
    }
    return true;
}

// Least significant byte first, skipping the bytes every key shares: for text in
// one script half of them are the same, and the sort is most of a build's time.
void sortKeys(std::vector<TrigramIndex::Key>& keys) {
    using Key = TrigramIndex::Key;
    // Small inputs go to std::sort; otherwise any and all give the bits that some keys have and
    // others lack.
    if (keys.size() < 64) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    Key any = 0, all = ~Key(0);
    for (Key key : keys) {
        any |= key;
        all &= key;
    }
    const Key varying = any ^ all;
    std::vector<Key> spare(keys.size());
    // Stable counting passes over the bytes at shifts 0 through 48, each skipped when no key
    // differs in it; counts is offset by one so that after the prefix sum counts[b] is where byte
    // b starts.
    for (int shift = 0; shift < 56; shift += 8) {
        if (((varying >> shift) & 0xff) == 0)
            continue;
        size_t counts[257] = {};
        for (Key key : keys)
            ++counts[((key >> shift) & 0xff) + 1];
        for (int b = 0; b < 256; ++b)
            counts[b + 1] += counts[b];
        for (Key key : keys)
            spare[counts[(key >> shift) & 0xff]++] = key;
        keys.swap(spare);
    }
}

} // namespace

std::vector<TrigramIndex::Key> TrigramIndex::KeysOf(const QString& text) {
    std::vector<Key> keys;
    const qsizetype n = text.size();
    if (n == 0)
        return keys;
    keys.reserve(size_t(3 * n));
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < n; ++i) {
        // Each position yields a unit key, a pair key while one unit follows and a triple key
        // while two follow: "abc" gives a, ab, abc, b, bc, c, six keys before duplicates go.
        keys.push_back(UnitKey(s[i]));
        if (i + 1 < n)
            keys.push_back(PairKey(s[i], s[i + 1]));
        if (i + 2 < n)
            keys.push_back(TripleKey(s[i], s[i + 1], s[i + 2]));
    }
    sortKeys(keys);
    // Add relies on its keys being sorted and unique.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::vector<TrigramIndex::Key> TrigramIndex::QueryKeysOf(const QString& text) {
    const qsizetype n = text.size();
    const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
    // A one- or two-unit query is looked up by its own key, longer ones by every triple, "abcd" by
    // abc and bcd. An empty text gives no keys, which Find answers with no documents.
    if (n == 1)
        return {UnitKey(s[0])};
    if (n == 2)
        return {PairKey(s[0], s[1])};
    std::vector<Key> keys;
    for (qsizetype i = 0; i + 2 < n; ++i)
        keys.push_back(TripleKey(s[i], s[i + 1], s[i + 2]));
    return keys;
}

quint32 TrigramIndex::Add(const std::vector<Key>& sortedKeys) {
    // Ids are handed out in order, so each tail list stays ascending without sorting.
    const quint32 id = FDocuments++;
    for (Key key : sortedKeys)
        FTail[key].push_back(id);
    FPostings += qint64(sortedKeys.size());
    FTailPostings += qint64(sortedKeys.size());
    return id;
}

void TrigramIndex::Freeze() {
    if (FTail.empty())
        return;
    std::vector<Key> tailKeys;
    tailKeys.reserve(FTail.size());
    for (const auto& entry : FTail)
        tailKeys.push_back(entry.first);
    std::sort(tailKeys.begin(), tailKeys.end());

    // Coded gaps take at most five bytes each.
    const quint64 bound = quint64(FBytes.size()) + quint64(FTailPostings) * 5;
    if (bound >= std::numeric_limits<quint32>::max())
        return; // stays in the tail: slower, still right

    std::vector<Key> keys;
    std::vector<quint32> offsets, last;
    std::vector<quint8> bytes;
    const size_t keyBound = FKeys.size() + tailKeys.size();
    keys.reserve(keyBound);
    offsets.reserve(keyBound + 1);
    last.reserve(keyBound);
    bytes.reserve(FBytes.size() + size_t(FTailPostings) + size_t(FTailPostings) / 4);

    size_t old = 0, fresh = 0;
    while (old < FKeys.size() || fresh < tailKeys.size()) {
        // Merge of two sorted key sets: a frozen list's bytes are copied as they stand, then the
        // tail ids for the same key follow as gaps from its last id.
        const bool takeOld =
            fresh == tailKeys.size() || (old < FKeys.size() && FKeys[old] <= tailKeys[fresh]);
        const Key key = takeOld ? FKeys[old] : tailKeys[fresh];
        keys.push_back(key);
        offsets.push_back(quint32(bytes.size()));
        bool any = false;
        quint32 previous = 0;
        if (takeOld) {
            bytes.insert(bytes.end(), FBytes.begin() + FOffsets[old], FBytes.begin() + FOffsets[old + 1]);
            previous = FLast[old];
            any = true;
            ++old;
        }
        if (fresh < tailKeys.size() && tailKeys[fresh] == key) {
            for (quint32 id : FTail[key]) {
                // The first id of a brand-new list is written whole, later ones as the gap from
                // the previous; Check keeps these positive by requiring tail ids beyond FLast.
                putVarint(bytes, any ? id - previous : id);
                previous = id;
                any = true;
            }
            ++fresh;
        }
        last.push_back(previous);
    }
    offsets.push_back(quint32(bytes.size()));
    bytes.shrink_to_fit();

    FKeys = std::move(keys);
    FOffsets = std::move(offsets);
    FLast = std::move(last);
    FBytes = std::move(bytes);
    FTail.clear();
    // rehash(0) after clear lets the table give back its buckets.
    FTail.rehash(0);
    FTailPostings = 0;
}

// Only a rough size for ordering keys: the frozen list's byte length plus two per tail id.
qint64 TrigramIndex::sizeHint(Key key) const {
    qint64 size = 0;
    const auto at = std::lower_bound(FKeys.begin(), FKeys.end(), key);
    if (at != FKeys.end() && *at == key) {
        const size_t i = size_t(at - FKeys.begin());
        size += FOffsets[i + 1] - FOffsets[i];
    }
    const auto tail = FTail.find(key);
    if (tail != FTail.end())
        size += qint64(tail->second.size()) * 2;
    return size;
}

bool TrigramIndex::decode(Key key, std::vector<quint32>* ids) const {
    ids->clear();
    const auto at = std::lower_bound(FKeys.begin(), FKeys.end(), key);
    if (at != FKeys.end() && *at == key) {
        const size_t i = size_t(at - FKeys.begin());
        // Offsets out of order or beyond the bytes mean damage; so does a list that fails to
        // decode, is empty, or does not end at its recorded last id.
        if (FOffsets[i] > FOffsets[i + 1] || FOffsets[i + 1] > FBytes.size())
            return false;
        const quint8* data = FBytes.data();
        if (!decodeList(data + FOffsets[i], data + FOffsets[i + 1], FDocuments, ids) || ids->empty() ||
            ids->back() != FLast[i])
            return false;
    }
    const auto tail = FTail.find(key);
    if (tail != FTail.end())
        ids->insert(ids->end(), tail->second.begin(), tail->second.end());
    return true;
}

bool TrigramIndex::Find(std::vector<Key> keys, std::vector<quint32>* docs) const {
    docs->clear();
    std::sort(keys.begin(), keys.end());
    // Duplicates are removed so the same list is not decoded twice.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty())
        return true;
    // Rarest first: every later list only thins what is left.
    std::vector<std::pair<qint64, Key>> order;
    order.reserve(keys.size());
    for (Key key : keys)
        order.emplace_back(sizeHint(key), key);
    std::sort(order.begin(), order.end());
    // A key no document has means no document holds the query: an empty, successful answer.
    if (order.front().first == 0)
        return true;

    std::vector<quint32> ids, kept;
    bool first = true;
    for (const auto& [size, key] : order) {
        // The rarest list is decoded straight into docs; the others into ids, then intersected
        // with it.
        if (!decode(key, first ? docs : &ids))
            return false;
        if (first) {
            first = false;
        } else {
            kept.clear();
            std::set_intersection(docs->begin(), docs->end(), ids.begin(), ids.end(),
                                  std::back_inserter(kept));
            docs->swap(kept);
        }
        // Confirming a handful costs less than decoding another long list.
        if (docs->size() <= 8)
            break;
    }
    return true;
}

qint64 TrigramIndex::ByteCount() const {
    qint64 bytes = qint64(FKeys.capacity() * sizeof(Key) + FOffsets.capacity() * sizeof(quint32) +
                          FLast.capacity() * sizeof(quint32) + FBytes.capacity());
    // A node holds the key and the vector, plus the allocator's header.
    bytes += qint64(FTail.bucket_count() * sizeof(void*));
    for (const auto& entry : FTail)
        bytes += 64 + qint64(entry.second.capacity() * sizeof(quint32));
    return bytes;
}

bool TrigramIndex::Check() const {
    // Checks the array shapes, then each frozen list in key order, then the tail, and last that
    // the posting counts add up to what Add recorded.
    if (FOffsets.size() != FKeys.size() + 1 || FLast.size() != FKeys.size() || FOffsets.front() != 0 ||
        FOffsets.back() != FBytes.size())
        return false;
    qint64 postings = 0;
    std::vector<quint32> ids;
    for (size_t i = 0; i < FKeys.size(); ++i) {
        if ((i > 0 && FKeys[i - 1] >= FKeys[i]) || FOffsets[i] > FOffsets[i + 1])
            return false;
        ids.clear();
        const quint8* data = FBytes.data();
        if (!decodeList(data + FOffsets[i], data + FOffsets[i + 1], FDocuments, &ids) || ids.empty() ||
            ids.back() != FLast[i])
            return false;
        postings += qint64(ids.size());
    }
    qint64 tail = 0;
    for (const auto& [key, list] : FTail) {
        if (list.empty() || !std::is_sorted(list.begin(), list.end()) || list.back() >= FDocuments)
            return false;
        const auto at = std::lower_bound(FKeys.begin(), FKeys.end(), key);
        // A tail list for a frozen key must start after that key's last id, or Freeze would write
        // a gap that is not positive.
        if (at != FKeys.end() && *at == key && list.front() <= FLast[size_t(at - FKeys.begin())])
            return false;
        tail += qint64(list.size());
    }
    return tail == FTailPostings && postings + tail == FPostings;
}

void TrigramIndex::DamageForTest() {
    if (!FBytes.empty()) {
        // A gap of zero in every list: no longer strictly ascending.
        std::fill(FBytes.begin(), FBytes.end(), quint8(0));
    } else if (!FTail.empty()) {
        // An id past the document count, which Check refuses.
        FTail.begin()->second.push_back(FDocuments + 7);
        ++FTailPostings;
        ++FPostings;
    }
}
