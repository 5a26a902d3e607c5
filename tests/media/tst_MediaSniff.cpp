// SPDX-License-Identifier: GPL-3.0-or-later
// Which decoder a file gets, from its first bytes and, only as a tie-break, its name.
#include "TestMain.h"

#include "formats/MediaSniff.h"

using orvik::media::MediaKind;
using orvik::media::sniffMedia;

// Hands short byte strings and a file extension to sniffMedia and compares the MediaKind it
// answers. One table states the answer for whole inputs, weighing content against name; the other
// cuts a few files at each length and states from which byte on the answer must be settled. MPEG
// rows are built from frame(), so where the next header falls follows from the length given there.
// MediaKind is declared as a metatype here because the tables carry it as a column.
Q_DECLARE_METATYPE(MediaKind)

namespace {

// One MPEG audio frame: the four header bytes and zeros to the frame's length.
QByteArray frame(const char *header, int length)
{
    // The length is given because the headers used here end in a zero byte, at which a plain C
    // string would stop after three.
    QByteArray bytes(header, 4);
    // Zeros hold no 0xFF, so nothing inside a frame can look like another header. A length of 4
    // leaves the bare header.
    bytes.resize(length, '\0');
    return bytes;
}

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz: 417 bytes, 418 with the padding bit.
const char kMpeg1[] = "\xFF\xFB\x90\x00";
// Only the padding bit, 0x02 of the third byte, differs from kMpeg1: 144 * 128000 / 44100 is 417,
// and the padding makes it 418.
const char kMpeg1Padded[] = "\xFF\xFB\x92\x00";
// MPEG-2 Layer III, 64 kbit/s, 22.05 kHz: 72 * 64000 / 22050 = 208 bytes.
const char kMpeg2[] = "\xFF\xF3\x80\x00";
// MPEG-1 Layer I, 32 kbit/s, 44.1 kHz: (12 * 32000 / 44100) * 4 = 32 bytes.
const char kLayer1[] = "\xFF\xFF\x10\x00";
// MPEG-1 Layer III at 48 kHz: not the same stream as kMpeg1.
const char kMpeg1At48k[] = "\xFF\xFB\x94\x00";

// The four-letter id can be swapped; the rest stays as it is. WAVE stands at bytes 8 to 11, and
// the result is 40 bytes long.
QByteArray riffWave(const char *riff = "RIFF")
{
    return QByteArray(riff, 4) + QByteArray("\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00", 16) + QByteArray(20, '\0');
}

} // namespace

class TestMediaSniff : public QObject {
    Q_OBJECT

private slots:
    void sniff_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<MediaKind>("expected");

        // The second header starts at byte 417, just where the first header's length says it
        // should.
        const QByteArray twoFrames = frame(kMpeg1, 417) + frame(kMpeg1, 417);
        // The tag size has seven bits a byte: 2 * 128 + 1 = 257, the zeros that follow. No audio
        // comes after the tag, so the tag alone has to decide.
        const QByteArray id3 = QByteArray("ID3\x03\x00\x00\x00\x00\x02\x01", 10) + QByteArray(257, '\0');

        // The content decides, whatever the name says.
        QTest::newRow("WAV named .wav") << riffWave() << "wav" << MediaKind::Wav;
        QTest::newRow("WAV named .mp3") << riffWave() << "mp3" << MediaKind::Wav;
        QTest::newRow("big-endian RIFX WAV") << riffWave("RIFX") << "wav" << MediaKind::Wav;
        QTest::newRow("RF64 WAV") << riffWave("RF64") << "wav" << MediaKind::Wav;
        // The literal is split because the A of AVI is a hex digit and would otherwise join the
        // \x00 before it.
        QTest::newRow("RIFF that is no WAVE (AVI)") << QByteArray("RIFF\x24\x00\x00\x00"
                                                                  "AVI LIST",
                                                                  16)
                                                    << "wav" << MediaKind::Unknown;
        QTest::newRow("MIDI named .mid") << QByteArray("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14) << "mid" << MediaKind::Midi;
        QTest::newRow("MIDI named .mp3") << QByteArray("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14) << "mp3" << MediaKind::Midi;
        QTest::newRow("ID3v2.3 tag named .wav") << id3 << "wav" << MediaKind::Mp3;
        // The tag announces 16 bytes and none are there: the ten header bytes are enough.
        QTest::newRow("ID3v2.4 tag, no name") << QByteArray("ID3\x04\x00\x00\x00\x00\x00\x10", 10) << "" << MediaKind::Mp3;
        QTest::newRow("two MPEG-1 frames named .wav") << twoFrames << "wav" << MediaKind::Mp3;
        QTest::newRow("padded frame then frame") << frame(kMpeg1Padded, 418) + frame(kMpeg1, 417) << "" << MediaKind::Mp3;
        QTest::newRow("two MPEG-2 frames") << frame(kMpeg2, 208) + frame(kMpeg2, 208) << "" << MediaKind::Mp3;
        QTest::newRow("two Layer I frames") << frame(kLayer1, 32) + frame(kLayer1, 32) << "" << MediaKind::Mp3;
        QTest::newRow("frames after leading junk") << QByteArray(300, '\x11') + twoFrames << "" << MediaKind::Mp3;
        QTest::newRow("one frame that is the whole file") << frame(kMpeg1, 417) << "" << MediaKind::Mp3;
        // The first header is at 3700 and the second at 3700 + 417 = 4117, beyond 4096. A pair
        // that begins early enough still counts.
        QTest::newRow("a pair whose second header is past 4 KiB")
            << QByteArray(3700, '\0') + twoFrames << "wav" << MediaKind::Mp3;
        const QByteArray chain = twoFrames + twoFrames;
        QTest::newRow("a chain of four behind 64 KiB of zeros") << QByteArray(65536, '\0') + chain << "" << MediaKind::Mp3;
        // The junk is shortened by the chain's own 1668 bytes, so the last frame ends exactly at
        // kMpegSearchLength.
        QTest::newRow("a chain of four that starts just inside the search")
            << QByteArray(int(orvik::media::kMpegSearchLength) - chain.size(), '\x11') + chain << "" << MediaKind::Mp3;

        // A lone frame header proves nothing: the name settles it.
        const QByteArray lone = frame(kMpeg1, 417) + QByteArray(600, '\x55');
        QTest::newRow("lone frame named .mp3") << lone << "mp3" << MediaKind::Mp3;
        // The extension is handed over as written, so the sniffer itself has to ignore case.
        QTest::newRow("lone frame named .MP3") << lone << "MP3" << MediaKind::Mp3;
        QTest::newRow("lone frame named .wav") << lone << "wav" << MediaKind::Unknown;
        // The header at 417 is valid, but its sample rate differs, so it does not confirm the
        // first. At 801, where a third would be, there is only 0x55.
        QTest::newRow("frame then a frame of another rate, .wav")
            << frame(kMpeg1, 417) + frame(kMpeg1At48k, 384) + QByteArray(100, '\x55') << "wav" << MediaKind::Unknown;
        // The first header claims 418 bytes but the next one stands at 417. A reader that left out
        // the padding bit would find a pair here.
        QTest::newRow("padding ignored would misplace the next frame")
            << frame(kMpeg1Padded, 417) + frame(kMpeg1, 417) << "wav" << MediaKind::Unknown;
        // Read as MPEG-1, the same bitrate index means 112 kbit/s and a length of 365, which lands
        // in the zeros of the second frame.
        QTest::newRow("MPEG-2 taken as MPEG-1 would misplace the next frame")
            << frame(kMpeg2, 208) + frame(kMpeg2, 208) + QByteArray(300, '\x55') << "mid" << MediaKind::Mp3;

        // Further in, a pair or three in a row is what chance makes in a large file.
        QTest::newRow("a pair behind 64 KiB of zeros")
            << QByteArray(65536, '\0') + twoFrames + QByteArray(100, '\x55') << "mp3" << MediaKind::Unknown;
        // The 0x55 bytes stand where a fourth header would be. This far in, the .mp3 name does not
        // tip the balance as it does for a lone frame at the start.
        QTest::newRow("three in a row behind 64 KiB of zeros")
            << QByteArray(65536, '\0') + twoFrames + frame(kMpeg1, 417) + QByteArray(100, '\x55') << "mp3" << MediaKind::Unknown;
        // The first header sits at offset kMpegSearchLength, the first place no longer searched.
        QTest::newRow("a chain of four past the search")
            << QByteArray(int(orvik::media::kMpegSearchLength), '\0') + chain << "mp3" << MediaKind::Unknown;

        // Nothing playable, whatever the name.
        QTest::newRow("empty") << QByteArray() << "mp3" << MediaKind::Unknown;
        QTest::newRow("text named .mp3") << QByteArray("hello, this is not music\n") << "mp3" << MediaKind::Unknown;
        QTest::newRow("PNG named .mp3") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + QByteArray(500, '\0') << "mp3"
                                        << MediaKind::Unknown;
        // A bare header at offset 100 is not enough even with the name, while the same four bytes
        // at offset 0 are.
        QTest::newRow("sync in the middle, .mp3")
            << QByteArray(100, '\0') + frame(kMpeg1, 4) + QByteArray(50, '\x55') << "mp3" << MediaKind::Unknown;
        // Both headers are spaced like a real pair, so only the reserved version bits (01) can
        // turn them down.
        QTest::newRow("reserved MPEG version")
            << frame("\xFF\xEB\x90\x00", 417) + frame("\xFF\xEB\x90\x00", 417) << "mp3" << MediaKind::Unknown;
        QTest::newRow("reserved layer") << frame("\xFF\xF9\x90\x00", 417) + frame("\xFF\xF9\x90\x00", 417) << "mp3"
                                        << MediaKind::Unknown;
        // Bitrate index 15 is invalid, so no frame length can be worked out from it.
        QTest::newRow("bad bitrate") << frame("\xFF\xFB\xF0\x00", 417) << "mp3" << MediaKind::Unknown;
        QTest::newRow("reserved sample rate") << frame("\xFF\xFB\x9C\x00", 417) << "mp3" << MediaKind::Unknown;
        // Tag size bytes keep their top bit clear; 0x80 breaks that, so this is not taken for a
        // tag.
        QTest::newRow("ID3 with a broken size")
            << QByteArray("ID3\x03\x00\x00\x80\x00\x00\x00", 10) << "wav" << MediaKind::Unknown;
        QTest::newRow("short MThd-less 'MTh'") << QByteArray("MTh") << "mid" << MediaKind::Unknown;
    }

    void sniff()
    {
        QFETCH(QByteArray, head);
        QFETCH(QString, extension);
        QFETCH(MediaKind, expected);
        // The string_view given to sniffMedia points into this array, which must therefore live
        // until the call returns.
        const QByteArray ext = extension.toLatin1();
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(head.constData());
        QCOMPARE(sniffMedia({bytes, std::size_t(head.size())}, std::string_view(ext.constData(), std::size_t(ext.size()))),
                 expected);
    }

    // A file cut short anywhere is never taken for another kind: before the bytes that
    // prove its kind are all there it is Unknown or already that kind, and from then on it
    // is that kind. (The sanitizer build also checks that no prefix is read past its end.)
    void fileCutShortIsNeverAnotherKind_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<MediaKind>("expected");
        // The number of leading bytes from which the answer must be the expected kind; below it
        // Unknown is allowed too.
        QTest::addColumn<int>("proven");
        const QByteArray twoFrames = frame(kMpeg1, 417) + frame(kMpeg1, 417);
        // The id, the four size bytes and WAVE end at byte 12.
        QTest::newRow("WAV named .mp3, RIFF/WAVE header") << riffWave() << "mp3" << MediaKind::Wav << 12;
        QTest::newRow("ID3v2 header named .wav")
            << QByteArray("ID3\x03\x00\x00\x00\x00\x02\x01", 10) + QByteArray(257, '\0') << "wav" << MediaKind::Mp3 << 10;
        QTest::newRow("MIDI named .mp3, MThd")
            << QByteArray("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14) << "mp3" << MediaKind::Midi << 4;
        QTest::newRow("MPEG frames named .mp3, a frame header") << twoFrames << "mp3" << MediaKind::Mp3 << 4;
        // Named otherwise, one whole frame, or a second header after it, proves it.
        QTest::newRow("MPEG frames named .wav") << twoFrames << "wav" << MediaKind::Mp3 << 421;
    }
    void fileCutShortIsNeverAnotherKind()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, extension);
        QFETCH(MediaKind, expected);
        QFETCH(int, proven);
        const QByteArray ext = extension.toLatin1();
        // Both ends are included: 0 is the empty file and file.size() the whole one.
        for (int n = 0; n <= file.size(); ++n) {
            const MediaKind kind = sniffMedia({reinterpret_cast<const std::uint8_t *>(file.constData()), std::size_t(n)},
                                              std::string_view(ext.constData(), std::size_t(ext.size())));
            const QByteArray where = "cut at " + QByteArray::number(n);
            // In the .wav row, 417 bytes are one whole frame and may already give Mp3, yet 418 to
            // 420 may fall back to Unknown while the second header is incomplete. Hence its limit
            // of 417 + 4 = 421.
            if (n >= proven)
                QVERIFY2(kind == expected, where.constData());
            else
                QVERIFY2(kind == expected || kind == MediaKind::Unknown, where.constData());
        }
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
ORVIK_TEST_MAIN(TestMediaSniff)
#include "tst_MediaSniff.moc"
