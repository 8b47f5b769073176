#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <memory>

// A password or key in memory of its own: never shared, never copied by accident
// (moves only, clone() on purpose), and overwritten before it is freed. It does
// not turn into a QString by itself; borrow() lends its characters to an API that
// takes one without copying them.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(QStringView text);
    // Moves the characters of `text` in and wipes `text`.
    static SecretText take(QString& text);
    ~SecretText() { clear(); }
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    SecretText clone() const { return SecretText(view()); }
    bool isEmpty() const { return FSize == 0; }
    qsizetype size() const { return FSize; }
    QStringView view() const { return QStringView(FData.get(), FSize); }
    // A QString over this buffer itself: valid while this object lives and is not
    // changed, and only for reading (an API that changes it detaches a copy).
    QString borrow() const;
    friend bool operator==(const SecretText& a, const SecretText& b) { return a.view() == b.view(); }
    void clear();

    // Tests see each buffer just before it is freed, to check that it was wiped. Null: none.
    using ReleaseObserver = void (*)(const char16_t* data, qsizetype size);
    static void SetReleaseObserverForTest(ReleaseObserver observer);

private:
    std::unique_ptr<char16_t[]> FData;
    qsizetype FSize = 0;
};

// Overwrite a string or byte array the caller is about to drop. Only one not
// shared with others is overwritten; a shared one is merely let go of.
void WipeQString(QString& text);
void WipeBytes(QByteArray& bytes);
