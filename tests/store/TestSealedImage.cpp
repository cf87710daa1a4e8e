#include "SealedImage.h"
#include "TestSupport.h"

#include <QTest>

using namespace korvane;
using namespace korvane::store;

class TestSealedImage : public QObject {
    Q_OBJECT

    QByteArray image = QByteArray("SQLite format 3\0", 16) + QByteArray(4000, 'x');
    QString password = QStringLiteral("Kt7~Rb2+Wn5=Hq9-");

    QByteArray sealed()
    {
        StoreError error;
        auto key = SealingKey::derive(password, KdfParams::fastest(), &error);
        return SealedImage::seal(image, *key);
    }

private Q_SLOTS:
    void roundTripsWithAFreshNonceEachTime()
    {
        StoreError error;
        auto key = SealingKey::derive(password, KdfParams::fastest(), &error);
        QVERIFY(key);
        const QByteArray a = SealedImage::seal(image, *key);
        const QByteArray b = SealedImage::seal(image, *key);
        QVERIFY(a != b);
        QVERIFY(!a.contains(QByteArray(64, 'x'))); // no plaintext in the file
        for (const QByteArray& file : {a, b}) {
            QByteArray back;
            std::unique_ptr<SealingKey> reused;
            QVERIFY(SealedImage::unseal(file, password, &back, &reused, &error));
            QCOMPARE(back, image);
            QVERIFY(reused);
            // Saves with the reused key open again.
            QByteArray again;
            QVERIFY(SealedImage::unseal(SealedImage::seal(image, *reused), password, &again, nullptr, &error));
        }
    }

    void everyDamageIsDetected_data()
    {
        QTest::addColumn<int>("offset"); // byte flipped; -1: no flip
        QTest::addColumn<int>("keep");   // bytes kept; -1: all
        QTest::addColumn<QString>("pw");
        QTest::addColumn<int>("code");
        const QString pw = QStringLiteral("Kt7~Rb2+Wn5=Hq9-");
        QTest::newRow("magic") << 0 << -1 << pw << int(NotAProject);
        QTest::newRow("format version") << 8 << -1 << pw << int(NotAProject);
        QTest::newRow("kdf factors") << 16 << -1 << pw << int(DamagedFile);
        QTest::newRow("salt") << 40 << -1 << pw << int(WrongPassword);
        QTest::newRow("nonce") << 70 << -1 << pw << int(DamagedFile);
        QTest::newRow("ciphertext") << 500 << -1 << pw << int(DamagedFile);
        QTest::newRow("tag") << -2 << -1 << pw << int(DamagedFile);
        QTest::newRow("truncated header") << -1 << 50 << pw << int(DamagedFile);
        QTest::newRow("truncated body") << -1 << 1000 << pw << int(DamagedFile);
        QTest::newRow("empty file") << -1 << 0 << pw << int(NotAProject);
        QTest::newRow("wrong password") << -1 << -1 << QStringLiteral("guess") << int(WrongPassword);
    }
    void everyDamageIsDetected()
    {
        QFETCH(int, offset);
        QFETCH(int, keep);
        QFETCH(QString, pw);
        QFETCH(int, code);
        QByteArray file = sealed();
        if (offset == -2)
            offset = int(file.size()) - 1;
        if (offset >= 0)
            file[offset] = char(file[offset] ^ 0x01);
        if (keep >= 0)
            file.truncate(keep);
        QByteArray back;
        StoreError error;
        QVERIFY(!SealedImage::unseal(file, pw, &back, nullptr, &error));
        QCOMPARE(error.code, code);
        QVERIFY(!error.message.isEmpty());
        QVERIFY(back.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSealedImage)
#include "TestSealedImage.moc"
