/*
 * Exercises sealing a database image under a password-derived key, and the unsealing that reverses
 * it. The image is the SQLite header text followed by 4000 filler bytes. It is sealed with
 * KdfParams::fastest() so that deriving each key stays quick. Unseal takes the file and a
 * password, returns the image, can hand back the key it derived and may be given a known key. Each
 * failure comes back as a StoreError code and message with the output left empty. The damage cases
 * flip or cut bytes of a sealed file at fixed offsets and check which code each one gets.
 */
#include "SealedImage.h"
#include "TestSupport.h"

#include <QTest>
#include <QtEndian>

using namespace korvane;
using namespace korvane::store;

class TestSealedImage : public QObject
{
    Q_OBJECT

    QByteArray image = QByteArray("SQLite format 3\0", 16) + QByteArray(4000, 'x');
    QString password = QStringLiteral("Kt7~Rb2+Wn5=Hq9-");

    // Seals the shared image under a fresh key derived from password; the damage and factor tests
    // start from this file and then alter it.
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
        // The same image sealed twice with the same key must give different files, so each seal
        // uses its own nonce.
        const QByteArray a = SealedImage::seal(image, *key);
        const QByteArray b = SealedImage::seal(image, *key);
        QVERIFY(a != b);
        QVERIFY(!a.contains(QByteArray(64, 'x'))); // no plaintext in the file
        for (const QByteArray& file : { a, b }) {
            QByteArray back;
            // Receives the key that unseal derived from the password, so a later save can seal
            // again without deriving.
            std::unique_ptr<SealingKey> reused;
            QVERIFY(SealedImage::unseal(file, password, &back, &reused, &error));
            QCOMPARE(back, image);
            QVERIFY(reused);
            // Saves with the reused key open again.
            QByteArray again;
            // Passing nullptr for the key output shows that argument is optional.
            QVERIFY(SealedImage::unseal(SealedImage::seal(image, *reused), password, &again, nullptr, &error));
        }
    }

    // A reader handed the key that sealed a file opens it without the password; the key of another
    // file, even one of the same password, is not used: that file opens from the password alone.
    void aKnownKeyOpensItsOwnFileOnly()
    {
        StoreError error;
        auto own = SealingKey::derive(password, KdfParams::fastest(), &error);
        auto other = SealingKey::derive(password, KdfParams::fastest(), &error);
        QVERIFY(own && other);
        const QByteArray mine = SealedImage::seal(image, *own);
        const QByteArray theirs = SealedImage::seal(image, *other);
        const QString wrong = QStringLiteral("not the password");
        const std::unique_ptr<SealingKey> copy = own->copy();
        QVERIFY(copy);

        QByteArray back;
        // The password given here is wrong, so success shows that the key passed as the last
        // argument opened the file.
        QVERIFY2(SealedImage::unseal(mine, wrong, &back, nullptr, &error, copy.get()), qPrintable(error.message));
        QCOMPARE(back, image);

        back.clear();
        QVERIFY(!SealedImage::unseal(theirs, wrong, &back, nullptr, &error, copy.get()));
        QCOMPARE(error.code, WrongPassword);
        QVERIFY(back.isEmpty());
        QVERIFY2(SealedImage::unseal(theirs, password, &back, nullptr, &error, copy.get()), qPrintable(error.message));
        QCOMPARE(back, image);
    }

    // The factors are read before anything in the file can be checked, so they are bounded.
    void keyDerivationFactorsAreBounded_data()
    {
        QTest::addColumn<quint64>("ops");
        QTest::addColumn<quint64>("mem");
        QTest::addColumn<bool>("accepted");
        // MiB is quint64, so 64 * MiB or 2048 * MiB are computed in 64 bits; 2048 * MiB is 2^31
        // and would not fit in an int.
        const quint64 MiB = 1024 * 1024;
        // The rows probe the edges: 8192 bytes of memory pass and 7168 fail; 256 MiB passes and
        // 256 MiB + 1 KiB fails; 16 passes are accepted and 17 are not. 4 × 256 MiB and 16 × 64
        // MiB both come to 1 GiB and pass, while 5 × 256 MiB is refused as too much work, so the
        // product of the two factors is bounded too.
        QTest::newRow("what new files use") << quint64(3) << 64 * MiB << true;
        QTest::newRow("least memory") << quint64(2) << quint64(8192) << true;
        QTest::newRow("most memory") << quint64(4) << 256 * MiB << true;
        QTest::newRow("most passes") << quint64(16) << 64 * MiB << true;
        QTest::newRow("no pass") << quint64(0) << 64 * MiB << false;
        QTest::newRow("too many passes") << quint64(17) << quint64(8192) << false;
        QTest::newRow("too much memory") << quint64(1) << 256 * MiB + 1024 << false;
        QTest::newRow("too much work") << quint64(5) << 256 * MiB << false;
        QTest::newRow("too little memory") << quint64(1) << quint64(7168) << false;
        QTest::newRow("memory not in whole KiB") << quint64(3) << 64 * MiB + 1 << false;
        QTest::newRow("what an old reader allowed") << quint64(64) << 2048 * MiB << false;
    }
    void keyDerivationFactorsAreBounded()
    {
        QFETCH(quint64, ops);
        QFETCH(quint64, mem);
        QFETCH(bool, accepted);
        QCOMPARE((KdfParams{ ops, mem }.acceptable()), accepted);
        StoreError error;
        // A pair that acceptable() refuses must also be refused when asked to derive a key
        // directly.
        if (!accepted)
            QVERIFY(!SealingKey::derive(password, { ops, mem }, &error));
        // A header claiming the factors: out of range it is refused before any key is derived.
        QByteArray file = sealed();
        // The factors are two little-endian 64-bit words at offsets 16 and 24 of the sealed file;
        // nothing else in the file changes.
        qToLittleEndian<quint64>(ops, file.data() + 16);
        qToLittleEndian<quint64>(mem, file.data() + 24);
        QByteArray back;
        QVERIFY(!SealedImage::unseal(file, password, &back, nullptr, &error));
        // Factors in range still derive a key, and the file then fails to open as WrongPassword;
        // factors out of range are reported as DamagedFile.
        QCOMPARE(error.code, int(accepted ? WrongPassword : DamagedFile));
    }

    void everyDamageIsDetected_data()
    {
        QTest::addColumn<int>("offset"); // byte flipped; -1: no flip
        QTest::addColumn<int>("keep"); // bytes kept; -1: all
        QTest::addColumn<QString>("pw");
        QTest::addColumn<int>("code");
        const QString pw = QStringLiteral("Kt7~Rb2+Wn5=Hq9-");
        // Damage to the magic or to the format version means the file is not a project. A flipped
        // salt derives another key and so reads as a wrong password. Damage to the factors, nonce,
        // ciphertext or tag, or a cut, reads as a damaged file, except an empty file, which is not
        // a project.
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
        // -2 stands for the file's last byte, the tag row, which is only known once the sealed
        // size is known.
        if (offset == -2)
            offset = int(file.size()) - 1;
        // XOR with 0x01 flips the lowest bit, so exactly one byte changes; for example 'x' (0x78)
        // becomes 0x79.
        if (offset >= 0)
            file[offset] = char(file[offset] ^ 0x01);
        if (keep >= 0)
            file.truncate(keep);
        QByteArray back;
        StoreError error;
        // Whatever the damage, unseal must fail with the row's code, carry a message and leave the
        // output empty.
        QVERIFY(!SealedImage::unseal(file, pw, &back, nullptr, &error));
        QCOMPARE(error.code, code);
        QVERIFY(!error.message.isEmpty());
        QVERIFY(back.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSealedImage)
#include "TestSealedImage.moc"
