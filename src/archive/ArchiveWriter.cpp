#include "archive/ArchiveWriter.h"

#include "crypto/CrypUtils.h"
#include "store/TDataTable.h"
#include "util/AtomicFile.h"
#include "util/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using archive_detail::setError;
using archive_detail::systemError;

namespace {

// Compressed blocks waiting to be written; bounds memory on large folders.
constexpr size_t kCompressWindow = 64;

// Blocks are small (one per note): gather them so the disk sees large writes,
// and have each written out while the next ones compress.
class ArchiveStream {
public:
    ArchiveStream(const QString& target, const FileEnv& files) : FFile(target, files) {}

    bool open() { return FFile.open(); }
    bool write(const QByteArray& bytes) {
        FBuffer.append(bytes);
        return FBuffer.size() < kWriteChunk || flush();
    }
    bool commit() { return flush() && FFile.commit(); }
    QString errorText() const { return FFile.reason(); }

private:
    static constexpr qsizetype kWriteChunk = 1 << 20;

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
        const qsizetype at = FPaths.indexOf(folder);
        if (at >= 0)
            return static_cast<int>(at);
        FPaths.append(folder);
        FRoots.append(root);
        // A folder that cannot be opened fails each of its files with the reason.
        const QByteArray name = folder.isEmpty() ? QByteArray(".") : QFile::encodeName(folder);
        FFds.push_back(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        FErrors.push_back(FFds.back() < 0 ? errno : 0);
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
        char target[4096];
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(proc.constData(), target, sizeof target);
        return n > 0 && size_t(n) < sizeof target ? QFile::decodeName(QByteArray(target, n)) : QString();
    }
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

struct CompressJob {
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
    auto fail = [&](int err) {
        *error =
            QStringLiteral("Cannot read %1: %2").arg(folders.path(job.folder) + job.name, systemError(err));
        return false;
    };
    const int dir = folders.fd(job.folder);
    if (dir < 0)
        return fail(folders.error(job.folder));
    if (!folders.inside(job.folder)) {
        *outside = SourceFolders::RealPathOf(dir);
        if (outside->isEmpty())
            *outside = QStringLiteral("?");
        return false;
    }
    const QByteArray name = QFile::encodeName(job.name);
    int fd = ::openat(dir, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
        // A link: read only when where it leads is still inside.
        fd = ::openat(dir, name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        const QString real = fd >= 0 ? SourceFolders::RealPathOf(fd) : QString();
        if (fd >= 0 && !SourceFolders::within(real, folders.root(job.folder))) {
            ::close(fd);
            *outside = real.isEmpty() ? QStringLiteral("?") : real;
            return false;
        }
    }
    if (fd < 0)
        return fail(errno);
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
        if (size > qsizetype(std::numeric_limits<uInt>::max()) / 2) {
            job.error = QStringLiteral("%1 is too large to archive").arg(folders.path(job.folder) + job.name);
            return;
        }
        deflateReset(&stream);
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
    const size_t count = jobs.size();
    std::mutex mutex;
    std::condition_variable room;      // workers: a slot in the window, or the end
    std::condition_variable blockDone; // the calling thread: a finished block
    size_t next = 0;
    size_t written = 0;
    bool stop = false;

    // Under the lock: the next file within the window of unwritten blocks.
    auto claim = [&](size_t* i) {
        if (stop || next >= count || next >= written + kCompressWindow)
            return false;
        *i = next++;
        return true;
    };
    auto compress = [&](size_t i, Compressor& compressor) {
        compressor.run(folders, jobs[i]);
        std::lock_guard lock(mutex);
        jobs[i].done = true;
    };

    auto worker = [&] {
        Compressor compressor;
        for (;;) {
            size_t i = 0;
            bool claimed = false;
            {
                std::unique_lock lock(mutex);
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

    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t workerCount = std::min<size_t>(cores - 1, count);
    std::vector<std::thread> threads;
    threads.reserve(workerCount);
    for (size_t t = 0; t < workerCount; ++t)
        threads.emplace_back(worker);

    Compressor own;
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
        for (;;) {
            size_t mine = 0;
            {
                std::unique_lock lock(mutex);
                if (jobs[i].done)
                    break;
                if (!claim(&mine)) {
                    // Block i is being compressed by a worker.
                    blockDone.wait(lock, [&] { return jobs[i].done; });
                    break;
                }
            }
            compress(mine, own);
        }
        if (!jobs[i].error.isEmpty()) {
            ok = setError(error, jobs[i].error);
        } else {
            ok = sink(i, jobs[i]);
            jobs[i].block = QByteArray();
        }
        {
            std::lock_guard lock(mutex);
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

// The catalogue is the table text of the file list, enciphered row by row as
// the blocks are written so that the cipher's work overlaps the compression.
// Cells are written after the row joined the table, so that the name column
// is escaped.
class CatalogueWriter {
public:
    bool begin(const QString& key) {
        if (!FEncryptor.begin(key, kCatalogueCipher, kCatalogueHash))
            return false;
        FPending = FTable.ToString(true); // the header of a table without rows
        FTable.AddEmptyItem(1);
        return true;
    }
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

} // namespace

bool WriteArchive(const QString& archiveFileName, const QString& dataFolder, const QString& passwordDigest,
                  ArchiveFileList& fileList, const QString& keyText, QString* error,
                  const ArchiveProgress& progress, QStringList* leftOut, const FileEnv& files) {
    const bool withPassword = passwordDigest.size() >= 10;
    // The reader finds the key field by length and the check needs it: it must be 8 plain characters.
    if (!keyText.isEmpty()) {
        const bool plain = keyText.size() == 8 && std::all_of(keyText.begin(), keyText.end(), [](QChar c) {
                               return c.unicode() > 0x20 && c.unicode() < 0x7F;
                           });
        if (!plain)
            return setError(error, QStringLiteral("The archive key must be 8 plain characters"));
    } else if (withPassword) {
        return setError(error, QStringLiteral("An archive with a password needs a key"));
    }
    if (!passwordDigest.isEmpty() && passwordDigest.toLatin1() != passwordDigest.toUtf8())
        return setError(error, QStringLiteral("The password digest must be plain characters"));

    const QString data = WithSlash(QDir::cleanPath(QDir::fromNativeSeparators(dataFolder)));
    const QString parent = ParentFolder(data);
    const QString dataRoot = QFileInfo(data).canonicalFilePath();
    const QString parentRoot = QFileInfo(parent).canonicalFilePath();
    SourceFolders folders;
    std::vector<CompressJob> jobs(static_cast<size_t>(fileList.size()));
    for (qsizetype i = 0; i < fileList.size(); ++i) {
        const ArchiveEntry& entry = fileList.at(i);
        if (entry.folder.startsWith(QLatin1Char('$')))
            return setError(error, QStringLiteral("Macro folders cannot be archived: %1").arg(entry.folder));
        const QString path = (entry.base ? parent : data) + ArchivePathOnDisk(entry.folder) + entry.name;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        jobs[size_t(i)].folder = folders.indexOf(path.left(slash + 1), entry.base ? parentRoot : dataRoot);
        jobs[size_t(i)].name = path.mid(slash + 1);
    }

    CatalogueWriter catalogueWriter;
    if (!catalogueWriter.begin(withPassword ? passwordDigest : QString()))
        return setError(error, QStringLiteral("Cannot encipher the catalogue of %1").arg(archiveFileName));

    ArchiveStream out(archiveFileName, files);
    if (!out.open())
        return setError(error, QStringLiteral("Cannot create %1: %2").arg(archiveFileName, out.errorText()));

    QList<qsizetype> outside;
    if (leftOut)
        leftOut->clear();
    auto sink = [&](size_t i, const CompressJob& job) {
        ArchiveEntry& entry = fileList[static_cast<qsizetype>(i)];
        if (!job.outsideTarget.isEmpty()) {
            outside.append(qsizetype(i));
            if (leftOut)
                leftOut->append(QStringLiteral("%1%2 -> %3").arg(entry.folder, entry.name, job.outsideTarget));
            return !progress || progress(static_cast<qsizetype>(i) + 1, fileList.size()) ||
                   setError(error, QStringLiteral("The backup was stopped"));
        }
        entry.size = job.size;
        entry.packedSize = job.block.size();
        catalogueWriter.add(entry);
        if (!out.write(job.block))
            return setError(error,
                            QStringLiteral("Cannot write %1: %2").arg(archiveFileName, out.errorText()));
        return !progress || progress(static_cast<qsizetype>(i) + 1, fileList.size()) ||
               setError(error, QStringLiteral("The backup was stopped"));
    };
    if (!compressInOrder(folders, jobs, sink, error))
        return false;
    for (qsizetype k = outside.size() - 1; k >= 0; --k)
        fileList.removeAt(outside.at(k));

    const QByteArray catalogue = catalogueWriter.finish().toLatin1();
    if (catalogue.isEmpty())
        return setError(error, QStringLiteral("Cannot encipher the catalogue of %1").arg(archiveFileName));

    QByteArray trailer;
    const quint32 length = static_cast<quint32>(catalogue.size());
    for (int shift = 0; shift < 32; shift += 8)
        trailer.append(static_cast<char>((length >> shift) & 0xFF));
    if (withPassword)
        trailer += passwordDigest.left(10).toLatin1() + passwordDigest.right(10).toLatin1();
    else
        trailer += kArchiveNoPasswordByte;
    trailer += keyText.isEmpty() ? QByteArray(1, kArchiveNoKeyByte) : keyText.toLatin1();
    trailer += withPassword ? char(ArchiveWithPassword) : char(ArchiveWithoutPassword);

    if (!out.write(catalogue) || !out.write(trailer) || !out.commit())
        return setError(error, QStringLiteral("Cannot write %1: %2").arg(archiveFileName, out.errorText()));
    return true;
}
