/*
 * Builds, reads and restores backup archives: one zlib block per file, back to back, then an
 * enciphered catalogue table and a short trailer. WriteArchive maps each listed file to an opened
 * source folder, and compressInOrder compresses on every core. It hands the blocks in list order
 * to a sink that streams them out and adds catalogue rows; the catalogue and trailer follow, then
 * the commit. ArchiveReader::open parses the trailer from the file's end, readCatalogue deciphers
 * and checks the catalogue and derives each block's offset, and extract inflates one block.
 * RestoreArchive stages a full copy of the data folder beside it, then renames it into place.
 */
#include "archive/BackupArchive.h"

#include "crypto/CrypUtils.h"
#include "store/DataTable.h"
#include "util/AtomicFile.h"
#include "util/FileUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Trailer markers: ArchiveReader::open tells archives without a password apart by finding these
// bytes at fixed distances from the end.
constexpr char kNoPasswordByte = 0x0A;
constexpr char kNoKeyByte = 0x14;
// Ids handed to the encryptor in CatalogueWriter::begin.
constexpr int kCatalogueCipher = 0; // Blowfish
constexpr int kCatalogueHash = 0;   // HAVAL
// Hash id used by ArchivePasswordDigest, both when writing and when the reader re-derives a digest
// from a password.
constexpr int kPasswordHash = 2;    // SHA-1
// Compressed blocks waiting to be written; bounds memory on large folders.
constexpr size_t kCompressWindow = 64;

// Text for an errno value, decoded from the local 8-bit encoding.
QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// Always returns false, so callers can write `return setError(...)`; with a null `error` only the
// false is left.
bool setError(QString* error, const QString& message) {
    if (error)
        *error = message;
    return false;
}

// Turns native separators into '/' and cleans the path before WithSlash, so callers can append
// names and `toDisk` folders directly.
QString withSlash(const QString& folder) {
    return WithSlash(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
}

// Stored folder names use backslashes; only those change, so "Text\\" becomes "Text/".
QString toDisk(const QString& stored) {
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Loops until every byte is written, retrying EINTR; a write that reports zero bytes is turned
// into ENOSPC so the caller's errno names a reason. A 10 MB write that takes 4 MB goes on with the
// other 6 MB.
bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Syncs the folder entry itself so the renames done in it persist; failures are ignored.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Blocks are small (one per note): gather them so the disk sees large writes,
// and have each written out while the next ones compress.
class ArchiveStream {
public:
    // Only a constructor: nothing is created until open().
    explicit ArchiveStream(const QString& target) : FFile(target) {}

    bool open() { return FFile.open(); }
    // Bytes stay in memory until the buffer reaches the chunk size; three 400 KiB blocks flush on
    // the third, at 1.2 MiB.
    bool write(const QByteArray& bytes) {
        FBuffer.append(bytes);
        return FBuffer.size() < kWriteChunk || flush();
    }
    // Flushes the tail first; if that flush fails, FFile.commit is never called.
    bool commit() { return flush() && FFile.commit(); }
    QString errorText() const { return FFile.reason(); }

private:
    // 1 MiB: the size at which write() passes the gathered blocks on.
    static constexpr qsizetype kWriteChunk = 1 << 20;

    // The buffer is cleared even when the write fails, and write-back is started after every chunk
    // so the disk works while the next blocks are compressed.
    bool flush() {
        const bool ok = FFile.write(FBuffer.constData(), FBuffer.size());
        FBuffer.clear();
        FFile.startWriteBack();
        return ok;
    }
    AtomicFileWriter FFile;
    QByteArray FBuffer;
};

// The folders the listed files live in, opened once: opening each file by its
// name within its folder saves the kernel walking the whole path every time.
class SourceFolders {
public:
    // Owns file descriptors, so copying is refused and the destructor closes each one that opened,
    // skipping the -1 of a failed open.
    SourceFolders() = default;
    SourceFolders(const SourceFolders&) = delete;
    SourceFolders& operator=(const SourceFolders&) = delete;
    ~SourceFolders() {
        for (int fd : FFds)
            if (fd >= 0)
                ::close(fd);
    }
    // `root`: the real path of the folder its files must stay in.
    int indexOf(const QString& folder, const QString& root) {
        // A folder seen before keeps its first index and root; lookup is linear in the number of
        // distinct folders.
        const qsizetype at = FPaths.indexOf(folder);
        if (at >= 0)
            return static_cast<int>(at);
        FPaths.append(folder);
        FRoots.append(root);
        // A folder that cannot be opened fails each of its files with the reason.
        const QByteArray name = folder.isEmpty() ? QByteArray(".") : QFile::encodeName(folder);
        // The fd or -1 and the errno are kept per folder, so the failure is reported for each file
        // in it instead of here.
        FFds.push_back(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        FErrors.push_back(FFds.back() < 0 ? errno : 0);
        // A folder that failed to open is also marked as not inside, but readWholeFile checks the
        // fd first and reports the open error.
        FInside.push_back(FFds.back() >= 0 && within(RealPathOf(FFds.back()), root));
        return static_cast<int>(FPaths.size() - 1);
    }
    int fd(int index) const { return FFds[size_t(index)]; }
    int error(int index) const { return FErrors[size_t(index)]; }
    const QString& path(int index) const { return FPaths.at(index); }
    const QString& root(int index) const { return FRoots.at(index); }
    // False when the folder itself was reached through a link that leads out of its root.
    bool inside(int index) const { return FInside[size_t(index)]; }

    // What an open file or folder really is, links resolved; empty when unknown.
    static QString RealPathOf(int fd) {
        // Linux only: reads the /proc link of the descriptor. A readlink failure, or a result that
        // fills the buffer and so may be cut short, gives an empty string.
        char target[4096];
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(proc.constData(), target, sizeof target);
        return n > 0 && size_t(n) < sizeof target ? QFile::decodeName(QByteArray(target, n)) : QString();
    }
    // The root must be followed by '/', so with root "/home/a/data" the path "/home/a/data/Text"
    // is inside and "/home/a/database" is not; an empty root or path is never inside.
    static bool within(const QString& path, const QString& root) {
        return !root.isEmpty() && !path.isEmpty() &&
               (path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/'));
    }

private:
    QStringList FPaths;
    QStringList FRoots;
    std::vector<int> FFds;
    std::vector<int> FErrors;
    std::vector<bool> FInside;
};

// One per listed file, at the same index as in fileList. A compressing thread fills block, size,
// error and outsideTarget; done is then set under the mutex, and only after that does the calling
// thread read the job.
struct CompressJob {
    // Index into SourceFolders.
    int folder = 0;
    QString name;
    QByteArray block;
    qint64 size = 0;
    QString error;
    // Set when the file is a link out of the data folder: left out, never read.
    QString outsideTarget;
    bool done = false;
};

// Plain system calls into a buffer kept for the whole run: with thousands of
// small files, per-file bookkeeping costs as much as the compression.
bool readWholeFile(const SourceFolders& folders, const CompressJob& job, QByteArray* buffer, qsizetype* size,
                   QString* error, QString* outside) {
    // Failure message with the full path and the system reason.
    auto fail = [&](int err) {
        *error =
            QStringLiteral("Cannot read %1: %2").arg(folders.path(job.folder) + job.name, systemError(err));
        return false;
    };
    const int dir = folders.fd(job.folder);
    if (dir < 0)
        return fail(folders.error(job.folder));
    // A folder reached through a link out of its root sets outsideTarget and leaves error empty:
    // the sink treats the file as left out, not as a failed run.
    if (!folders.inside(job.folder)) {
        *outside = SourceFolders::RealPathOf(dir);
        if (outside->isEmpty())
            *outside = QStringLiteral("?");
        return false;
    }
    const QByteArray name = QFile::encodeName(job.name);
    // O_NOFOLLOW makes a link fail with ELOOP, so links alone take the checked path below.
    int fd = ::openat(dir, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
        // A link: read only when where it leads is still inside.
        fd = ::openat(dir, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        const QString real = fd >= 0 ? SourceFolders::RealPathOf(fd) : QString();
        // A link whose target stays inside falls through and is read like a plain file; a failed
        // second open reaches fail(errno) below.
        if (fd >= 0 && !SourceFolders::within(real, folders.root(job.folder))) {
            ::close(fd);
            *outside = real.isEmpty() ? QStringLiteral("?") : real;
            return false;
        }
    }
    if (fd < 0)
        return fail(errno);
    // The buffer outlives the call and grows by doubling from 64 KiB whenever it is full: a 200
    // KiB file grows it to 64, 128 and then 256 KiB. The true length is returned in `size`, not
    // the buffer's size.
    qsizetype got = 0;
    for (;;) {
        if (got == buffer->size())
            buffer->resize(std::max<qsizetype>(got * 2, 64 * 1024));
        const ssize_t n = ::read(fd, buffer->data() + got, static_cast<size_t>(buffer->size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return fail(err);
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    *size = got;
    return true;
}

// Per thread: one deflate state, reset between files (setting one up for every
// small file costs more than compressing it), and one read buffer. The output
// equals compress2's.
struct Compressor {
    z_stream stream{};
    bool ready = false;
    QByteArray plain;

    // Best compression; a failed setup leaves ready false, and each job of this thread then fails
    // with the out-of-memory message.
    Compressor() { ready = deflateInit(&stream, Z_BEST_COMPRESSION) == Z_OK; }
    ~Compressor() {
        if (ready)
            deflateEnd(&stream);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    void run(const SourceFolders& folders, CompressJob& job) {
        if (!ready) {
            job.error =
                QStringLiteral("Cannot compress %1: out of memory").arg(folders.path(job.folder) + job.name);
            return;
        }
        qsizetype size = 0;
        if (!readWholeFile(folders, job, &plain, &size, &job.error, &job.outsideTarget))
            return;
        job.size = size;
        // Half the uInt range keeps both the input size and deflateBound's result within avail_in
        // and avail_out.
        if (size > qsizetype(std::numeric_limits<uInt>::max()) / 2) {
            job.error = QStringLiteral("%1 is too large to archive").arg(folders.path(job.folder) + job.name);
            return;
        }
        // Reset keeps the allocations and zeroes total_out, so total_out below counts only this
        // file.
        deflateReset(&stream);
        // deflateBound is the largest possible output, so a single Z_FINISH call must finish the
        // stream; the block is shrunk to the real size afterwards.
        job.block.resize(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(size))));
        stream.next_in = reinterpret_cast<Bytef*>(plain.data());
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = reinterpret_cast<Bytef*>(job.block.data());
        stream.avail_out = static_cast<uInt>(job.block.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
            job.error = QStringLiteral("Cannot compress %1").arg(folders.path(job.folder) + job.name);
            job.block.clear();
            return;
        }
        job.block.resize(static_cast<qsizetype>(stream.total_out));
        // One large file must not keep its buffer for the rest of the run.
        if (plain.size() > 1024 * 1024)
            plain = QByteArray();
    }
};

// Compresses the files on every core and hands the blocks to `sink` strictly in
// list order, so the output does not depend on the number of threads. The
// calling thread compresses too whenever the block it must hand on next is not
// ready, so one worker fewer than cores keeps every core busy without a thread
// switch per file.
template <typename Sink>
bool compressInOrder(const SourceFolders& folders, std::vector<CompressJob>& jobs, Sink sink,
                     QString* error) {
    // `next` is the first unclaimed job, `written` the number of blocks already handed to the
    // sink, and `stop` ends all claiming.
    const size_t count = jobs.size();
    std::mutex mutex;
    std::condition_variable room;      // workers: a slot in the window, or the end
    std::condition_variable blockDone; // the calling thread: a finished block
    size_t next = 0;
    size_t written = 0;
    bool stop = false;

    // Under the lock: the next file within the window of unwritten blocks.
    auto claim = [&](size_t* i) {
        // With written at 10, claims stop at next = 74 until block 10 has been handed on.
        if (stop || next >= count || next >= written + kCompressWindow)
            return false;
        *i = next++;
        return true;
    };
    // Compression runs without the lock; only the done flag is set under it.
    auto compress = [&](size_t i, Compressor& compressor) {
        compressor.run(folders, jobs[i]);
        std::lock_guard lock(mutex);
        jobs[i].done = true;
    };

    // Each worker owns one Compressor and claims jobs until none is left or stop is set.
    auto worker = [&] {
        Compressor compressor;
        for (;;) {
            size_t i = 0;
            bool claimed = false;
            {
                std::unique_lock lock(mutex);
                // The predicate claims while it holds the lock, so a wakeup and the claim happen
                // together.
                room.wait(lock, [&] {
                    claimed = claim(&i);
                    return claimed || stop || next >= count;
                });
            }
            if (!claimed)
                break;
            compress(i, compressor);
            blockDone.notify_one();
        }
    };

    // hardware_concurrency may report 0, hence the floor of 1; on one core no worker starts and
    // the calling thread compresses every file.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workerCount = std::min<size_t>(cores - 1, count);
    std::vector<std::thread> threads;
    threads.reserve(workerCount);
    for (size_t t = 0; t < workerCount; ++t)
        threads.emplace_back(worker);

    Compressor own;
    bool ok = true;
    // Blocks are handed on strictly in index order. While block i is not done, the calling thread
    // claims and compresses the next free job itself, which may be i or a later one in the window.
    for (size_t i = 0; i < count && ok; ++i) {
        for (;;) {
            size_t mine = 0;
            {
                std::unique_lock lock(mutex);
                if (jobs[i].done)
                    break;
                // Since `written` equals i here, the window always holds i; a failed claim means i
                // was claimed by a worker.
                if (!claim(&mine)) {
                    // Block i is being compressed by a worker.
                    blockDone.wait(lock, [&] { return jobs[i].done; });
                    break;
                }
            }
            compress(mine, own);
        }
        // A read or compress error ends the run; a left-out link has no error and still goes to
        // the sink.
        if (!jobs[i].error.isEmpty()) {
            ok = setError(error, jobs[i].error);
        } else {
            ok = sink(i, jobs[i]);
            // Frees the block's memory as soon as it is written.
            jobs[i].block = QByteArray();
        }
        {
            std::lock_guard lock(mutex);
            // Each handed-on block opens one slot in the window, so one waiting worker is woken.
            ++written;
            if (!ok)
                stop = true;
        }
        room.notify_one();
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    room.notify_all();
    for (auto& t : threads)
        t.join();
    return ok;
}

// Appends the files with each extension found in one folder, keeping the folder in stored form
// with backslashes; the zeroed sizes are filled in by WriteArchive.
void listInto(ArchiveFileList& list, const QString& dataFolder, const QString& folder,
              const QStringList& extensions) {
    for (const QString& ext : extensions)
        for (const QString& name : ListFiles(dataFolder + toDisk(folder), ext, false))
            list.append({folder, name, 0, 0, false});
}

// The catalogue is the table text of the file list, enciphered row by row as
// the blocks are written so that the cipher's work overlaps the compression.
// Cells are written after the row joined the table, so that the name column
// is escaped.
class CatalogueWriter {
public:
    // The pending text starts with the header of the empty table; one row is then added and reused
    // for every entry. A failed begin makes WriteArchive report that it cannot encipher.
    bool begin(const QString& key) {
        if (!FEncryptor.begin(key, kCatalogueCipher, kCatalogueHash))
            return false;
        FPending = FTable.ToString(true); // the header of a table without rows
        FTable.AddEmptyItem(1);
        return true;
    }
    // Six cells in the order ParseCatalogue reads them; the fifth is written as 0 and never read
    // back, and base is "-1" or "0". Rows are joined by '|', and each 4096 characters go to the
    // encryptor so the text never piles up.
    void add(const ArchiveEntry& e) {
        TRow* row = FTable.Items(0);
        row->Clear();
        row->AddItem(e.folder);
        row->AddItem(e.name);
        row->AddItem(QString::number(e.packedSize));
        row->AddItem(QString::number(e.size));
        row->AddItem(0);
        row->AddItem(e.base ? QStringLiteral("-1") : QStringLiteral("0"));
        if (FRows++ > 0)
            FPending += QLatin1Char('|');
        FPending += row->ToString(true);
        if (FPending.size() >= 4096) {
            FEncryptor.add(FPending);
            FPending.clear();
        }
    }
    // Enciphers what is left and returns the whole text; WriteArchive treats an empty result as a
    // failure.
    QString finish() {
        FEncryptor.add(FPending);
        FPending.clear();
        return FEncryptor.finish();
    }

private:
    TDataTable FTable{QString(), ByteSet{1}};
    TextEncryptor FEncryptor;
    QString FPending;
    int FRows = 0;
};

// Needs a leading '#' and a second '#' later on, so a text without a header fails. The list is
// cleared first and may hold some rows when false is returned.
bool ParseCatalogue(const QString& text, ArchiveFileList* list) {
    // A text without header would parse as rows of whatever it holds.
    if (!text.startsWith(QLatin1Char('#')) || text.indexOf(QLatin1Char('#'), 1) < 0)
        return false;
    TDataTable table(QString(), ByteSet{1});
    table.Init(text);
    list->clear();
    for (int i = 0; i < table.ItemCount(); ++i) {
        TRow* row = table.Items(i);
        // Every row needs at least six cells, and each numeric cell that is read must parse; any
        // nonzero base value counts as true.
        if (row->ItemCount() < 6)
            return false;
        bool okPacked = false, okSize = false, okBase = false;
        ArchiveEntry e;
        e.folder = row->Items(0)->Text();
        e.name = row->Items(1)->Text();
        e.packedSize = row->Items(2)->Text().toLongLong(&okPacked);
        e.size = row->Items(3)->Text().toLongLong(&okSize);
        e.base = row->Items(5)->Text().toInt(&okBase) != 0;
        if (!okPacked || !okSize || !okBase)
            return false;
        list->append(e);
    }
    return true;
}

// Inflates one zlib block into exactly `expected` bytes; anything else fails.
bool inflateExactly(const QByteArray& block, qint64 expected, QByteArray* out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    out->clear();
    // Grow as data arrives: the stated size is outside input and is never allocated up front.
    QByteArray buffer;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.constData()));
    stream.avail_in = static_cast<uInt>(block.size());
    // Output is taken 64 KiB at a time.
    char chunk[65536];
    int rc = Z_OK;
    // The output is bounded by `expected` as it arrives: expected 100 with a first chunk of 120
    // bytes fails as a data error.
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const qint64 produced = static_cast<qint64>(sizeof chunk - stream.avail_out);
        if (buffer.size() + produced > expected) {
            rc = Z_DATA_ERROR;
            break;
        }
        buffer.append(chunk, static_cast<qsizetype>(produced));
        // Z_OK with no output and no input left means the block ends before its stream does.
        if (rc == Z_OK && produced == 0 && stream.avail_in == 0) {
            rc = Z_BUF_ERROR; // block ends before its stream does
            break;
        }
    }
    // Success needs the stream's end, no input bytes left over and exactly `expected` bytes; on
    // failure `out` stays cleared.
    const bool whole = rc == Z_STREAM_END && stream.avail_in == 0 && buffer.size() == expected;
    inflateEnd(&stream);
    if (whole)
        *out = buffer;
    return whole;
}

} // namespace

// Drops trailing separators and returns the text up to and including the previous one:
// "/home/a/data/" gives "/home/a/", "/" gives "/", and "data" gives an empty string.
QString ParentFolder(const QString& folder) {
    auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    qsizetype end = folder.size();
    while (end > 1 && isSeparator(folder.at(end - 1)))
        --end;
    for (qsizetype i = end - 1; i >= 0; --i)
        if (isSeparator(folder.at(i)))
            return folder.left(i + 1);
    return QString();
}

// Files ending in db or dat in the data folder itself and in "Text\\".
ArchiveFileList FaultDumpFileList(const QString& dataFolder) {
    const QString data = withSlash(dataFolder);
    ArchiveFileList list;
    // Modules 0 (the data folder) and 1 (notes); the others are not built in this edition.
    for (const QString& folder : {QString(), QStringLiteral("Text\\")})
        listInto(list, data, folder, {QStringLiteral("db"), QStringLiteral("dat")});
    return list;
}

// The fault-dump files plus every file in "TextFiles\\" and "ImageFiles\\".
ArchiveFileList BackupFileList(const QString& dataFolder) {
    const QString data = withSlash(dataFolder);
    ArchiveFileList list = FaultDumpFileList(data);
    for (const QString& folder : {QStringLiteral("TextFiles\\"), QStringLiteral("ImageFiles\\")})
        listInto(list, data, folder, {QStringLiteral("*")});
    return list;
}

// Hex hash of the key text followed by the password, so one password under two keys gives two
// digests.
QString ArchivePasswordDigest(const QString& keyText, const QString& password) {
    return HashToHex(keyText + password, kPasswordHash);
}

bool WriteArchive(const QString& archiveFileName, const QString& dataFolder, const QString& passwordDigest,
                  ArchiveFileList& fileList, const QString& keyText, QString* error,
                  const ArchiveProgress& progress, QStringList* leftOut) {
    // The trailer stores the digest's first and last 10 characters, so only a digest of 10 or more
    // turns on the password.
    const bool withPassword = passwordDigest.size() >= 10;
    // The reader finds the key field by length and the check needs it: it must be 8 plain characters.
    if (!keyText.isEmpty()) {
        // Exactly 8 characters from '!' to '~'; these can never equal kNoKeyByte, so the reader's
        // two no-password layouts cannot be mistaken for each other.
        const bool plain = keyText.size() == 8 && std::all_of(keyText.begin(), keyText.end(), [](QChar c) {
                               return c.unicode() > 0x20 && c.unicode() < 0x7F;
                           });
        if (!plain)
            return setError(error, QStringLiteral("The archive key must be 8 plain characters"));
    } else if (withPassword) {
        return setError(error, QStringLiteral("An archive with a password needs a key"));
    }
    // toLatin1 and toUtf8 agree only for ASCII text, so any other character is refused.
    if (!passwordDigest.isEmpty() && passwordDigest.toLatin1() != passwordDigest.toUtf8())
        return setError(error, QStringLiteral("The password digest must be plain characters"));

    // Entries marked base resolve against the data folder's parent and everything else against the
    // data folder; the canonical paths are the roots that links must stay in.
    const QString data = withSlash(dataFolder);
    const QString parent = ParentFolder(data);
    const QString dataRoot = QFileInfo(data).canonicalFilePath();
    const QString parentRoot = QFileInfo(parent).canonicalFilePath();
    SourceFolders folders;
    std::vector<CompressJob> jobs(static_cast<size_t>(fileList.size()));
    for (qsizetype i = 0; i < fileList.size(); ++i) {
        const ArchiveEntry& entry = fileList.at(i);
        // Rejected before any output file is created.
        if (entry.folder.startsWith(QLatin1Char('$')))
            return setError(error, QStringLiteral("Macro folders cannot be archived: %1").arg(entry.folder));
        // The path is split at its last '/' so each distinct folder is opened only once.
        const QString path = (entry.base ? parent : data) + toDisk(entry.folder) + entry.name;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        jobs[size_t(i)].folder = folders.indexOf(path.left(slash + 1), entry.base ? parentRoot : dataRoot);
        jobs[size_t(i)].name = path.mid(slash + 1);
    }

    // The catalogue is keyed with the digest only when a password is used; otherwise the key is
    // empty.
    CatalogueWriter catalogueWriter;
    if (!catalogueWriter.begin(withPassword ? passwordDigest : QString()))
        return setError(error, QStringLiteral("Cannot encipher the catalogue of %1").arg(archiveFileName));

    // Opened only after every check on the list has passed.
    ArchiveStream out(archiveFileName);
    if (!out.open())
        return setError(error, QStringLiteral("Cannot create %1: %2").arg(archiveFileName, out.errorText()));

    // Indices of left-out files, in list order.
    QList<qsizetype> outside;
    if (leftOut)
        leftOut->clear();
    // Called only by the calling thread and in list order, so fileList, the catalogue and the
    // stream need no lock. A left-out file still counts for progress but adds no row and no bytes.
    auto sink = [&](size_t i, const CompressJob& job) {
        ArchiveEntry& entry = fileList[static_cast<qsizetype>(i)];
        if (!job.outsideTarget.isEmpty()) {
            outside.append(qsizetype(i));
            if (leftOut)
                leftOut->append(QStringLiteral("%1%2 -> %3").arg(entry.folder, entry.name, job.outsideTarget));
            return !progress || progress(static_cast<qsizetype>(i) + 1, fileList.size()) ||
                   setError(error, QStringLiteral("The backup was stopped"));
        }
        // The sizes go back into the caller's list.
        entry.size = job.size;
        entry.packedSize = job.block.size();
        catalogueWriter.add(entry);
        if (!out.write(job.block))
            return setError(error,
                            QStringLiteral("Cannot write %1: %2").arg(archiveFileName, out.errorText()));
        return !progress || progress(static_cast<qsizetype>(i) + 1, fileList.size()) ||
               setError(error, QStringLiteral("The backup was stopped"));
    };
    // On failure the stream is never committed.
    if (!compressInOrder(folders, jobs, sink, error))
        return false;
    // Removing from the back keeps earlier indices valid: {2, 5} removes 5 first, then 2.
    for (qsizetype k = outside.size() - 1; k >= 0; --k)
        fileList.removeAt(outside.at(k));

    const QByteArray catalogue = catalogueWriter.finish().toLatin1();
    if (catalogue.isEmpty())
        return setError(error, QStringLiteral("Cannot encipher the catalogue of %1").arg(archiveFileName));

    // Trailer: a 4-byte length, then 20 check characters or the no-password byte, then the 8 key
    // characters or the no-key byte, then the flag. That is 33 bytes with a password, 7 with no
    // password and no key, and 14 with a key only, the sizes ArchiveReader::open tests for.
    QByteArray trailer;
    const quint32 length = static_cast<quint32>(catalogue.size());
    // Little-endian: a length of 0x00012345 gives the bytes 45 23 01 00.
    for (int shift = 0; shift < 32; shift += 8)
        trailer.append(static_cast<char>((length >> shift) & 0xFF));
    if (withPassword)
        trailer += passwordDigest.left(10).toLatin1() + passwordDigest.right(10).toLatin1();
    else
        trailer += kNoPasswordByte;
    trailer += keyText.isEmpty() ? QByteArray(1, kNoKeyByte) : keyText.toLatin1();
    trailer += withPassword ? char(ArchiveWithPassword) : char(ArchiveWithoutPassword);

    if (!out.write(catalogue) || !out.write(trailer) || !out.commit())
        return setError(error, QStringLiteral("Cannot write %1: %2").arg(archiveFileName, out.errorText()));
    return true;
}

// A fixed file name in the home folder.
QString FaultDumpFileName() {
    return withSlash(QDir::homePath()) + QStringLiteral("Jotfolio.bug");
}

// Written with no password and no key, and no progress callback.
bool MakeFaultDump(const QString& dataFolder, QString* error) {
    ArchiveFileList list = FaultDumpFileList(dataFolder);
    return WriteArchive(FaultDumpFileName(), dataFolder, QString(), list, QString(), error);
}

bool ArchiveReader::fail(const QString& message) {
    FError = message;
    return false;
}

// Every field is reset first, so after a failed open FFlag is 0 and readCatalogue refuses. The
// whole file is mapped when possible; otherwise extract reads it through FFile.
bool ArchiveReader::open(const QString& fileName) {
    FFile.close();
    FMap = nullptr;
    FEntries.clear();
    FOffsets.clear();
    FKeyField.clear();
    FCheck.clear();
    FFlag = 0;
    FFile.setFileName(fileName);
    if (!FFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot open %1: %2").arg(fileName, FFile.errorString()));
    const qint64 size = FFile.size();
    FMap = size > 0 ? FFile.map(0, size) : nullptr;
    // 33 bytes is the longest trailer; a shorter file is read whole.
    const qint64 tailSize = std::min<qint64>(size, 33);
    if (!FFile.seek(size - tailSize))
        return fail(QStringLiteral("Cannot read %1").arg(fileName));
    const QByteArray tail = FFile.read(tailSize);
    const QString notArchive = QStringLiteral("%1 is not a backup archive").arg(fileName);
    if (tail.size() != tailSize || tail.isEmpty())
        return fail(notArchive);

    const qint64 t = tail.size();
    const char flag = tail.at(t - 1);
    qint64 checkPos = 0; // position in `tail` of the check field
    // With a password and t = 33: length at 0 to 3, check at 4 to 23, key at 24 to 31, flag at 32.
    if (flag == ArchiveWithPassword) {
        if (t < 33)
            return fail(notArchive);
        FKeyField = QString::fromLatin1(tail.mid(t - 9, 8));
        FCheck = tail.mid(t - 29, 20);
        checkPos = t - 29;
    } else if (flag == ArchiveWithoutPassword) {
        // Without a key the tail ends with the no-password byte, the no-key byte and the flag;
        // with a key the no-password byte comes 10 from the end, just before the key.
        if (t >= 7 && tail.at(t - 2) == kNoKeyByte && tail.at(t - 3) == kNoPasswordByte) {
            checkPos = t - 3;
        } else if (t >= 14 && tail.at(t - 10) == kNoPasswordByte) {
            FKeyField = QString::fromLatin1(tail.mid(t - 9, 8));
            checkPos = t - 10;
        } else {
            return fail(notArchive);
        }
    } else {
        return fail(notArchive);
    }
    FFlag = flag;

    // The four length bytes lie just before the check field, little-endian.
    const uchar* l = reinterpret_cast<const uchar*>(tail.constData() + checkPos - 4);
    FCatalogueLength = qint64(l[0]) | qint64(l[1]) << 8 | qint64(l[2]) << 16 | qint64(l[3]) << 24;
    // Absolute position of the length field. For a 1000-byte file with a password, t = 33 and
    // checkPos = 4, so lengthPos is 967; a length of 200 puts the catalogue at 767 and the blocks
    // at 0 to 766.
    const qint64 lengthPos = size - t + checkPos - 4;
    if (FCatalogueLength <= 10 || FCatalogueLength > lengthPos)
        return fail(notArchive);
    FCatalogueOffset = lengthPos - FCatalogueLength;
    return true;
}

// An archive without a password accepts any digest; otherwise the first and last 10 characters
// must match the stored check.
bool ArchiveReader::checkDigest(const QString& digest) const {
    if (FFlag != ArchiveWithPassword)
        return true;
    return digest.size() >= 10 && (digest.left(10) + digest.right(10)).toLatin1() == FCheck;
}

// Empty both for a wrong password and for an archive without one.
QString ArchiveReader::digestForPassword(const QString& password) const {
    if (FFlag != ArchiveWithPassword)
        return QString();
    const QString digest = ArchivePasswordDigest(FKeyField, password);
    return checkDigest(digest) ? digest : QString();
}

bool ArchiveReader::readCatalogue(const QString& digest) {
    FEntries.clear();
    FOffsets.clear();
    FTotalSize = 0;
    // FFlag is 0 until an open has succeeded.
    if (FFlag == 0)
        return fail(QStringLiteral("No archive is open"));
    if (!checkDigest(digest))
        return fail(QStringLiteral("The password is wrong"));
    if (!FFile.seek(FCatalogueOffset))
        return fail(QStringLiteral("Cannot read %1").arg(FFile.fileName()));
    const QByteArray cipherText = FFile.read(FCatalogueLength);
    if (cipherText.size() != FCatalogueLength)
        return fail(QStringLiteral("Cannot read %1").arg(FFile.fileName()));
    // The digest is the key only for a password archive.
    const QString text =
        DecryptText(QString::fromLatin1(cipherText), FFlag == ArchiveWithPassword ? digest : QString());
    const QString damaged = QStringLiteral("The catalogue of %1 is damaged").arg(FFile.fileName());
    ArchiveFileList entries;
    if (text.isEmpty() || !ParseCatalogue(text, &entries))
        return fail(damaged);

    QList<qint64> offsets;
    qint64 offset = 0;
    qint64 total = 0;
    // Blocks lie back to back from offset 0 in catalogue order, and each must fit before the
    // catalogue: packed sizes 100 and 50 with the catalogue at 150 give offsets 0 and 100.
    for (const ArchiveEntry& entry : entries) {
        if (entry.packedSize <= 0 || entry.size < 0 || entry.packedSize > FCatalogueOffset - offset)
            return fail(damaged);
        // No zlib block inflates to more than this: a larger size is a lie about the block.
        if (entry.size / kMaxInflateRatio > entry.packedSize)
            return fail(damaged);
        // Keeps the running total from overflowing.
        if (entry.size > std::numeric_limits<qint64>::max() - total)
            return fail(damaged);
        total += entry.size;
        offsets.append(offset);
        offset += entry.packedSize;
    }
    // The blocks must end exactly where the catalogue starts, leaving no gap and no unlisted
    // bytes.
    if (offset != FCatalogueOffset)
        return fail(damaged);
    // The results are stored only once every entry has passed.
    FTotalSize = total;
    FEntries = entries;
    FOffsets = offsets;
    return true;
}

// Const and called from several threads by RestoreArchive; without a map the seek and read share
// one file position, hence the mutex.
bool ArchiveReader::extract(int index, QByteArray* data, QString* error) const {
    if (index < 0 || index >= FEntries.size())
        return setError(error, QStringLiteral("No such file in the archive"));
    const ArchiveEntry& entry = FEntries.at(index);
    const QString what = entry.folder + entry.name;
    QByteArray block;
    if (FMap) {
        // Refers to the mapped bytes without copying; valid while the map lasts.
        block = QByteArray::fromRawData(reinterpret_cast<const char*>(FMap + FOffsets.at(index)),
                                        static_cast<qsizetype>(entry.packedSize));
    } else {
        std::lock_guard lock(FFileMutex);
        if (FFile.seek(FOffsets.at(index)))
            block = FFile.read(entry.packedSize);
    }
    if (block.size() != entry.packedSize)
        return setError(error, QStringLiteral("Cannot read %1 from the archive").arg(what));
    if (!inflateExactly(block, entry.size, data))
        return setError(error, QStringLiteral("%1 in the archive is damaged").arg(what));
    return true;
}

// Empty for base entries, empty names, '$' folders, paths starting with '/' or a drive letter, any
// ".." or NUL part, and names ending in '/'. "." and empty parts are dropped: "Text\\" with
// "a.dat" gives "Text/a.dat".
QString SafeRelativePath(const ArchiveEntry& entry) {
    if (entry.base || entry.name.isEmpty() || entry.folder.startsWith(QLatin1Char('$')))
        return QString();
    const QString path = toDisk(entry.folder + entry.name);
    if (path.startsWith(QLatin1Char('/')) || (path.size() >= 2 && path.at(1) == QLatin1Char(':')))
        return QString();
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..") || part.contains(QChar(0)))
            return QString();
        if (part != QLatin1String("."))
            parts.append(part);
    }
    if (parts.isEmpty() || path.endsWith(QLatin1Char('/')))
        return QString();
    return parts.join(QLatin1Char('/'));
}

namespace {

// Mirrors `from` into the empty folder `to` with hard links (copies where links
// are not possible), leaving out the files about to be replaced: removing a
// name costs far more than linking it on file systems that discard freed blocks.
bool mirrorFolder(const QString& from, const QString& to, const QSet<QString>& replaced, QString* error) {
    // Walks every entry, hidden and system ones included; archive paths in `replaced` are skipped
    // here and are written later by placeFile.
    const QDir root(from);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Most entries share a folder, so mkpath runs only when the folder changes.
    QString madeFolder; // the folder of the previous entry: most entries share it
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = root.relativeFilePath(source);
        if (replaced.contains(relative))
            continue;
        const QString target = to + relative;
        const QByteArray src = QFile::encodeName(source);
        const QByteArray dst = QFile::encodeName(target);
        const QString folder = QFileInfo(target).path();
        if (folder != madeFolder) {
            QDir().mkpath(folder);
            madeFolder = folder;
        }
        struct stat st {};
        // lstat, so links are copied as links and never followed.
        bool ok = ::lstat(src.constData(), &st) == 0;
        if (ok && S_ISLNK(st.st_mode)) {
            QByteArray link(4096, Qt::Uninitialized);
            const ssize_t n = ::readlink(src.constData(), link.data(), static_cast<size_t>(link.size()));
            ok = n >= 0 && ::symlink(link.left(n).constData(), dst.constData()) == 0;
        } else if (ok && S_ISDIR(st.st_mode)) {
            // A folder may already exist because of a child's mkpath, so EEXIST is accepted; the
            // mode is copied after.
            ok = (::mkdir(dst.constData(), 0700) == 0 || errno == EEXIST) &&
                 ::chmod(dst.constData(), st.st_mode & 07777) == 0;
        } else if (ok) {
            // A hard link shares the existing data; a copy is made when linking fails, as it does
            // across file systems.
            ok = ::link(src.constData(), dst.constData()) == 0 || QFile::copy(source, target);
        }
        if (!ok)
            return setError(error, QStringLiteral("Cannot prepare %1: %2").arg(target, systemError(errno)));
    }
    return true;
}

// Creates the folders of `relative` under `root`, refusing to pass through links.
bool makeParents(const QString& root, const QString& relative, QSet<QString>& made, QString* error) {
    // Every part except the last is a folder. Each prefix is checked once per run: an existing
    // entry that is not a real folder, a link included, is refused, and a missing one is made with
    // 0700. "TextFiles/a/b.txt" checks TextFiles and then TextFiles/a.
    const QStringList parts = relative.split(QLatin1Char('/'));
    QString path = root;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        path += parts.at(i);
        if (!made.contains(path)) {
            const QByteArray p = QFile::encodeName(path);
            struct stat st {};
            if (::lstat(p.constData(), &st) == 0) {
                if (!S_ISDIR(st.st_mode))
                    return setError(error,
                                    QStringLiteral("%1 is not a folder").arg(relative.section('/', 0, i)));
            } else if (::mkdir(p.constData(), 0700) != 0) {
                return setError(error, QStringLiteral("Cannot create %1: %2").arg(path, systemError(errno)));
            }
            made.insert(path);
        }
        path += QLatin1Char('/');
    }
    return true;
}

bool sameContents(const QByteArray& path, const QByteArray& data) {
    // O_NOFOLLOW, so a link never counts as the same contents.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One byte more than expected is read, so a longer file shows: 10 bytes of data against an
    // 11-byte file gives 11, no match.
    QByteArray current(data.size() + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, current.data() + got, static_cast<size_t>(current.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
        if (got == current.size())
            break;
    }
    ::close(fd);
    return got == data.size() && std::memcmp(current.constData(), data.constData(), size_t(got)) == 0;
}

// Puts `data` at `target` in the stage. A file the data folder already holds
// with these very bytes is linked rather than written: most of a restore is
// usually unchanged, and it spares replacing (and later freeing) its blocks.
bool placeFile(const QString& current, const QString& target, const QByteArray& data, QString* error) {
    const QByteArray c = QFile::encodeName(current);
    const QByteArray p = QFile::encodeName(target);
    struct stat st {};
    // New files get 0600 unless a regular file of that name exists, whose mode is kept.
    mode_t mode = 0600;
    if (::lstat(c.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
        // The cheap size check runs before the contents are read; a matching file is linked into
        // the stage instead of being written.
        if (st.st_size == data.size() && sameContents(c, data) && ::link(c.constData(), p.constData()) == 0)
            return true;
    }
    // Whatever is at the target is removed unless it is a folder, so the exclusive create below
    // can succeed.
    if (::lstat(p.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return setError(error, QStringLiteral("%1 is a folder").arg(current));
        ::unlink(p.constData());
    }
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return setError(error, QStringLiteral("Cannot write %1: %2").arg(current, systemError(errno)));
    const bool ok = writeAll(fd, data.constData(), data.size());
    // errno is saved before close can change it.
    const int err = errno;
    if (::close(fd) != 0 || !ok)
        return setError(error,
                        QStringLiteral("Cannot write %1: %2").arg(current, systemError(ok ? errno : err)));
    return true;
}

bool exchangeFolders(const QString& a, const QString& b) {
    const QByteArray pa = QFile::encodeName(a);
    const QByteArray pb = QFile::encodeName(b);
    // Linux renameat2 swaps both names in one step; on failure the caller falls back to two
    // renames.
    return ::renameat2(AT_FDCWD, pa.constData(), AT_FDCWD, pb.constData(), RENAME_EXCHANGE) == 0;
}

} // namespace

// Walks up to the nearest existing folder so a folder not yet created is measured on the disk that
// would hold it. Returns the bytes free to unprivileged users, or -1 when statvfs fails.
qint64 FreeSpaceFor(const QString& folder) {
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(path) && path != QLatin1String("/"))
        path = QFileInfo(path).path();
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

namespace {

// One decimal place: 1572864 bytes gives "1.5 MB".
QString megabytes(qint64 bytes) {
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace

bool RestoreArchive(const QString& archiveFileName, const QString& dataFolder, const QString& digest,
                    QString* error, QString* replacedFolder, const FreeSpaceProbe& freeSpace) {
    if (replacedFolder)
        replacedFolder->clear();
    ArchiveReader reader;
    // The reader's own message is passed on for any open or catalogue failure.
    if (!reader.open(archiveFileName) || !reader.readCatalogue(digest))
        return setError(error, reader.error());

    QStringList paths;
    QSet<QString> listed;
    // Every entry must give a safe and unique relative path, or the restore stops before anything
    // on disk is touched.
    for (const ArchiveEntry& entry : reader.entries()) {
        const QString path = SafeRelativePath(entry);
        if (path.isEmpty())
            return setError(error, QStringLiteral("The archive holds a file outside the data folder: %1%2")
                                       .arg(entry.folder, entry.name));
        if (listed.contains(path))
            return setError(error, QStringLiteral("The archive lists %1 twice").arg(path));
        listed.insert(path);
        paths.append(path);
    }

    // A probe can stand in for the disk query; -1 skips the check, which compares the unpacked
    // total with the free space.
    const qint64 free = freeSpace ? freeSpace(dataFolder) : FreeSpaceFor(dataFolder);
    if (free >= 0 && reader.totalSize() > free)
        return setError(error, QStringLiteral("The archive's files take %1, but only %2 are free for %3")
                                   .arg(megabytes(reader.totalSize()), megabytes(free), dataFolder));

    QString data = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    // The swap replaces the folder entry itself: work on the folder a link points to.
    if (QFileInfo(data).isSymLink()) {
        data = QFileInfo(data).canonicalFilePath();
        if (data.isEmpty())
            return setError(error, QStringLiteral("%1 points nowhere").arg(dataFolder));
    }
    // The stage sits next to the data folder so the final renames stay within one file system:
    // "/home/a/notes" gets "/home/a/.notes.restore-" plus mkdtemp's suffix.
    const QString parent = ParentFolder(data + QLatin1Char('/'));
    if (!QDir().mkpath(parent))
        return setError(error, QStringLiteral("Cannot create %1").arg(parent));
    QByteArray stageTemplate = QFile::encodeName(parent + QLatin1Char('.') + QFileInfo(data).fileName() +
                                                 QStringLiteral(".restore-XXXXXX"));
    // mkdtemp fills in the X's in place and creates the folder.
    if (!::mkdtemp(stageTemplate.data()))
        return setError(error,
                        QStringLiteral("Cannot create a folder in %1: %2").arg(parent, systemError(errno)));
    const QString stage = QFile::decodeName(stageTemplate) + QLatin1Char('/');
    // Used on every failure before the swap, so a failed restore leaves no stage behind.
    auto discardStage = [&] { QDir(stage).removeRecursively(); };

    struct stat dataStat {};
    const bool dataExists =
        ::stat(QFile::encodeName(data).constData(), &dataStat) == 0 && S_ISDIR(dataStat.st_mode);
    // The stage takes the data folder's mode, and the mirror brings over every file the archive
    // does not list.
    if (dataExists) {
        ::chmod(stageTemplate.constData(), dataStat.st_mode & 07777);
        if (!mirrorFolder(data, stage, listed, error)) {
            discardStage();
            return false;
        }
    }
    // Folders first, one thread; then the files on every core.
    QSet<QString> made;
    // Every folder exists before the threads start writing files into them.
    for (const QString& path : paths) {
        if (!makeParents(stage, path, made, error)) {
            discardStage();
            return false;
        }
    }
    // Indices come from an atomic counter. Only the first failure's message is kept; the other
    // threads stop at their next check once `failed` is set.
    std::atomic<int> next = 0;
    std::atomic<bool> failed = false;
    QString firstError;
    std::mutex errorMutex;
    auto worker = [&] {
        for (int i = next++; i < paths.size() && !failed; i = next++) {
            QByteArray bytes;
            QString message;
            if (!reader.extract(i, &bytes, &message) ||
                !placeFile(data + QLatin1Char('/') + paths.at(i), stage + paths.at(i), bytes, &message)) {
                std::lock_guard lock(errorMutex);
                if (!failed.exchange(true))
                    firstError = message;
            }
        }
    };
    {
        std::vector<std::thread> threads;
        // One thread per core up to the number of files, the calling thread counted; with no files
        // helpers is -1, no thread starts and worker() finds nothing to do.
        const qsizetype helpers =
            std::min<qsizetype>(std::max(1u, std::thread::hardware_concurrency()), paths.size()) - 1;
        for (qsizetype t = 0; t < helpers; ++t)
            threads.emplace_back(worker);
        worker();
        for (auto& t : threads)
            t.join();
    }
    if (failed) {
        discardStage();
        return setError(error, firstError);
    }
    // One sync for the whole tree: a sync per file would cost more than the restore itself.
    const int stageFd = ::open(stageTemplate.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (stageFd >= 0) {
        ::syncfs(stageFd);
        ::close(stageFd);
    }

    bool swapped;
    QString replaced; // where the old data folder ends up
    // Without an old folder a plain rename suffices. After an exchange the old folder sits at the
    // stage's name; otherwise it is moved to ".old" first, and put back if the new folder cannot
    // take its place.
    if (!dataExists) {
        swapped = QDir().rename(stage, data);
    } else if (exchangeFolders(stage, data)) {
        swapped = true;
        replaced = stage.chopped(1);
    } else {
        // Without an atomic exchange: move the old folder aside, then the new one in.
        replaced = stage.chopped(1) + QStringLiteral(".old");
        swapped = QDir().rename(data, replaced);
        if (swapped && !QDir().rename(stage, data)) {
            QDir().rename(replaced, data);
            swapped = false;
        }
    }
    if (!swapped) {
        // errno is captured before discardStage can change it.
        const int err = errno;
        discardStage();
        return setError(error, QStringLiteral("Cannot replace %1: %2").arg(data, systemError(err)));
    }
    // Makes the renames in the parent persist.
    syncFolder(parent);
    // The caller gets the old folder's path to keep or delete; without that out-parameter it is
    // deleted here.
    if (replacedFolder)
        *replacedFolder = replaced;
    else if (!replaced.isEmpty())
        QDir(replaced).removeRecursively();
    return true;
}
