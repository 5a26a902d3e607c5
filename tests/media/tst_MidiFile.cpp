// SPDX-License-Identifier: GPL-3.0-or-later
// Our Standard MIDI File scanner: what it accepts, what it rejects and why, and the
// tempo map that gives a MIDI file its length and its seek ticks.
#include "TestMain.h"

#include "MediaFixtures.h"
#include "formats/MidiFile.h"

using namespace orvik::test;
using orvik::media::MidiTempoMap;
using orvik::media::scanMidiFile;

using TempoChanges = QList<QPair<qulonglong, uint>>;

namespace {

// Gives the bytes of a hand-built MIDI file to scanMidiFile. The tables below build such files
// from the smf helpers and raw bytes; accepted ones are checked for end tick and length, refused
// ones for a fragment of the error. The tempo map is also tested by itself, without a file,
// converting between ticks and milliseconds in both directions.
orvik::media::MidiScan scan(const QByteArray &bytes)
{
    return scanMidiFile({reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())});
}

// Takes the size because most of these byte strings contain zeros, which would end a C string
// early.
QByteArray raw(const char *bytes, int size) { return QByteArray(bytes, size); }

// 480 ticks a quarter note; a note from 0 to 960 ticks: one second at the default tempo.
QByteArray oneSecondTrack() { return smf::track(smf::noteOn(0, 0, 60) + smf::noteOff(960, 0, 60) + smf::endOfTrack()); }

} // namespace

class TestMidiFile : public QObject {
    Q_OBJECT

private slots:
    void accepts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("lengthMs");
        // Qt Test checks the type of each value against its column, hence the ull on the ticks and
        // the decimal point on the lengths.
        QTest::addColumn<qulonglong>("endTick");

        using namespace smf;
        QTest::newRow("default tempo") << file(0, 480, {oneSecondTrack()}) << 1000.0 << 960ull;
        // The numbers given to the events are deltas: 960 ticks at 500000 us a quarter are 1000
        // ms, and 960 more at 250000 are 500 ms.
        QTest::newRow("tempo change halfway") << file(
            0, 480, {track(tempo(0, 500000) + noteOn(0, 0, 60) + tempo(960, 250000) + noteOff(960, 0, 60) + endOfTrack())})
                                              << 1500.0 << 1920ull;
        // The tempo set in the first track governs the second: 192 / 96 = 2 quarters of one
        // second. The first track ends at tick 48 and does not shorten the file.
        QTest::newRow("tempo map in its own track, longest track counts") << file(
            1, 96, {track(tempo(0, 1000000) + endOfTrack(48)), track(noteOn(0, 0, 60) + noteOff(192, 0, 60) + endOfTrack())})
                                                                          << 2000.0 << 192ull;
        // The sequences are not added up: 1440 / 480 = 3 quarters make 1500 ms, where the sum of
        // 2400 ticks would make 2500.
        QTest::newRow("format 2 takes the longest sequence")
            << file(2, 480, {oneSecondTrack(), track(noteOn(0, 0, 60) + endOfTrack(1440))}) << 1500.0 << 1440ull;
        // The two middle events have no status byte and reuse the first note-on's; velocity 0 ends
        // note 60. The deltas add up to 480 + 480 + 960 = 1920 ticks.
        QTest::newRow("running status") << file(0, 480,
                                                {track(noteOn(0, 0, 60) + varLen(480) + raw("\x3C\x00", 2) + varLen(480)
                                                       + raw("\x40\x40", 2) + noteOff(960, 0, 64) + endOfTrack())})
                                        << 2000.0 << 1920ull;
        // The unknown chunk has an odd length and no padding byte, so the track must be looked for
        // right after its third byte. The literal is split to keep the a out of the \x03 escape.
        QTest::newRow("other chunks skipped") << raw("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14)
                                                     + raw("XFIH\0\0\0\x03"
                                                           "abc",
                                                           11)
                                                     + oneSecondTrack()
                                              << 1000.0 << 960ull;
        QTest::newRow("system exclusive and meta text")
            << file(0, 480,
                    {track(varLen(0) + raw("\xF0\x05\x7E\x7F\x09\x01\xF7", 7) + varLen(0) + raw("\xFF\x01\x04text", 7)
                           + noteOn(0, 0, 60) + noteOff(960, 0, 60) + endOfTrack())})
            << 1000.0 << 960ull;
        // Were they read as events, these bytes would be a delta time that never ends, and the
        // file would be refused.
        QTest::newRow("bytes after End of Track ignored")
            << file(0, 480, {track(noteOn(0, 0, 60) + noteOff(960, 0, 60) + endOfTrack() + raw("\x99\x99\x99", 3))}) << 1000.0
            << 960ull;
        QTest::newRow("track without End of Track ends at its last event")
            << file(0, 480, {track(noteOn(0, 0, 60) + noteOff(480, 0, 60))}) << 500.0 << 480ull;
        // All 960 ticks run at 250000 us: 2 quarters of 250 ms. Falling back to the default at
        // tick 480 would give 750.
        QTest::newRow("tempo 0 keeps the tempo before it")
            << file(0, 480, {track(tempo(0, 250000) + noteOn(0, 0, 60) + tempo(480, 0) + noteOff(480, 0, 60) + endOfTrack())})
            << 500.0 << 960ull;
        QTest::newRow("tempo 0 first keeps the default")
            << file(0, 480, {track(tempo(0, 0) + noteOn(0, 0, 60) + noteOff(960, 0, 60) + endOfTrack())}) << 1000.0 << 960ull;
        // With the first tempo the same 960 ticks would last 4000 ms.
        QTest::newRow("of two tempos at one tick the last counts")
            << file(0, 480, {track(tempo(0, 2000000) + tempo(0, 250000) + noteOn(0, 0, 60) + noteOff(960, 0, 60) + endOfTrack())})
            << 500.0 << 960ull;
        QTest::newRow("an empty track plays nothing for no time") << file(0, 480, {track(endOfTrack())}) << 0.0 << 0ull;
        // 0x0FFFFFFF is the largest value four 7-bit bytes can hold. The 500000.0 makes the
        // expected length a floating-point product, which would overflow an int.
        QTest::newRow("four-byte delta") << file(0, 480, {track(noteOn(0, 0, 60) + noteOff(0x0FFFFFFF, 0, 60) + endOfTrack())})
                                         << 0x0FFFFFFF * 500000.0 / 480 / 1000 << 0x0FFFFFFFull;
    }

    void accepts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, lengthMs);
        QFETCH(qulonglong, endTick);
        const auto result = scan(bytes);
        QVERIFY2(result.ok, result.error.c_str());
        QCOMPARE(result.file.endTick, endTick);
        // The tolerance is relative for lengths above 1 ms and fixed below. A purely relative one
        // would be 0 for the empty track, and 0 < 0 fails.
        QVERIFY2(std::abs(result.file.lengthMs() - lengthMs) < 1e-6 * std::max(1.0, lengthMs),
                 qPrintable(QString::number(result.file.lengthMs())));
    }

    // The synth would divide by a tempo of 0: the scan tells where to write the tempo kept.
    void zeroTempoIsReportedForTheSynth()
    {
        using namespace smf;
        // The zero tempo comes after a tempo other than the default, so the test can tell "the
        // tempo kept" from "the default".
        const QByteArray events = tempo(0, 250000) + tempo(480, 0) + endOfTrack(480);
        const QByteArray bytes = file(0, 480, {track(events)});
        const auto result = scan(bytes);
        QVERIFY(result.ok);
        // The size is checked first because front() on an empty list is undefined.
        QCOMPARE(result.file.zeroTempoFixes.size(), std::size_t(1));
        const auto [offset, value] = result.file.zeroTempoFixes.front();
        // The offset points at the three tempo bytes themselves, just behind the event's FF 51 03,
        // so a value can be written there without moving anything.
        QCOMPARE(bytes.mid(int(offset) - 3, 3), QByteArray("\xFF\x51\x03", 3));
        QCOMPARE(bytes.mid(int(offset), 3), QByteArray("\0\0\0", 3));
        QCOMPARE(value, 250000u);
    }

    void rejects_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A fragment of the error text, so that a file refused for some other reason fails the
        // test.
        QTest::addColumn<QString>("reason");

        using namespace smf;
        const QByteArray header = raw("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14);
        QTest::newRow("empty") << QByteArray() << "no MThd";
        QTest::newRow("a WAV") << QByteArray("RIFF\x24\0\0\0WAVE", 12) << "no MThd";
        QTest::newRow("header cut") << header.left(10) << "truncated MThd";
        // The extra byte is really there and a sound track follows, so only the length field is at
        // fault.
        QTest::newRow("header length 7") << raw("MThd\0\0\0\x07\0\0\0\x01\x01\xE0\0", 15) + oneSecondTrack() << "not 6";
        QTest::newRow("format 3") << raw("MThd\0\0\0\x06\0\x03\0\x01\x01\xE0", 14) + oneSecondTrack() << "format 3";
        QTest::newRow("no tracks") << raw("MThd\0\0\0\x06\0\0\0\0\x01\xE0", 14) << "no tracks";
        // 0x81 is 129. No track follows, so the count has to be refused before tracks are looked
        // for, or the error would be about missing ones.
        QTest::newRow("129 tracks") << raw("MThd\0\0\0\x06\0\x01\0\x81\x01\xE0", 14) << "more than 128";
        // A set top bit in the division means time in frames rather than ticks a quarter note,
        // which the tempo map cannot convert.
        QTest::newRow("SMPTE division") << raw("MThd\0\0\0\x06\0\0\0\x01\xE7\x28", 14) + oneSecondTrack() << "SMPTE";
        QTest::newRow("division 0") << raw("MThd\0\0\0\x06\0\0\0\x01\0\0", 14) + oneSecondTrack() << "division of 0";
        // Byte 11 is the low byte of the header's track count; the file still holds one track.
        QTest::newRow("fewer tracks than announced")
            << file(1, 480, {oneSecondTrack()}).replace(11, 1, "\x02") << "1 of 2 tracks";
        QTest::newRow("track length lies") << header + raw("MTrk\0\0\0\x64", 8) + raw("\0\x90\x3C\x40", 4) << "truncated";
        // Unknown chunks are skipped only when their id is text, as XFIH is in the accepted files.
        QTest::newRow("chunk id not text") << header + raw("\x01\x02\x03\x04\0\0\0\0", 8) << "corrupt chunk";
        QTest::newRow("event cut at the end of its chunk") << file(0, 480, {track(raw("\0\x90\x3C", 3))}) << "past the end";
        QTest::newRow("delta with no event") << file(0, 480, {track(noteOn(0, 0, 60) + varLen(10))}) << "past the end";
        // Four bytes with the top bit set call for a fifth, one more than a delta time may have.
        QTest::newRow("delta of five bytes")
            << file(0, 480, {track(raw("\x81\x81\x81\x81\x01\x90\x3C\x40", 8))}) << "bad delta time";
        QTest::newRow("running status at the start")
            << file(0, 480, {track(raw("\0\x3C\x40", 3) + endOfTrack())}) << "running status";
        // The meta event cancels the running status, so the note-on before it no longer lends its
        // status to 3C 00.
        QTest::newRow("running status after a meta event")
            << file(0, 480, {track(noteOn(0, 0, 60) + raw("\0\xFF\x01\x01x", 5) + raw("\0\x3C\x00", 3) + endOfTrack())})
            << "running status";
        QTest::newRow("status byte as data")
            << file(0, 480, {track(raw("\0\x90\x3C\x90", 4) + endOfTrack())}) << "status byte where a data byte";
        QTest::newRow("Set Tempo of 2 bytes")
            << file(0, 480, {track(raw("\0\xFF\x51\x02\x07\xA1", 6) + endOfTrack())}) << "Set Tempo event of 2 bytes";
        QTest::newRow("End of Track of 1 byte")
            << file(0, 480, {track(raw("\0\xFF\x2F\x01\x00", 5))}) << "End of Track event of 1 bytes";
        // The event claims 0x7F = 127 bytes and its track holds three.
        QTest::newRow("meta longer than its track") << file(0, 480,
                                                            {track(raw("\0\xFF\x01\x7F"
                                                                       "abc",
                                                                       7))})
                                                    << "meta event runs past";
        QTest::newRow("sysex longer than its track")
            << file(0, 480, {track(raw("\0\xF0\x7F\x01", 4))}) << "system exclusive event runs past";
        QTest::newRow("escaped sysex F7") << file(0, 480, {track(raw("\0\xF7\x01\x01", 4) + endOfTrack())})
                                          << "unsupported system event 0xF7";
        QTest::newRow("real-time byte F8") << file(0, 480, {track(raw("\0\xF8", 2) + endOfTrack())})
                                           << "unsupported system event 0xF8";
        // Nine deltas of 268435455 add up to 2415919095, above the largest signed 32-bit number,
        // 2147483647. Eight would make 2147483640 and stay below it.
        QTest::newRow("ticks beyond the synth's count")
            << file(0, 480,
                    {track(noteOn(0x0FFFFFFF, 0, 60) + noteOn(0x0FFFFFFF, 0, 60) + noteOn(0x0FFFFFFF, 0, 60)
                           + noteOn(0x0FFFFFFF, 0, 60) + noteOn(0x0FFFFFFF, 0, 60) + noteOn(0x0FFFFFFF, 0, 60)
                           + noteOn(0x0FFFFFFF, 0, 60) + noteOn(0x0FFFFFFF, 0, 60) + noteOn(0x0FFFFFFF, 0, 60))})
            << "too long";
    }

    void rejects()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const auto result = scan(bytes);
        QVERIFY(!result.ok);
        QVERIFY2(QString::fromStdString(result.error).contains(reason), result.error.c_str());
    }

    // A file cut anywhere short of its end is refused: every length in it then lies.
    void everyTruncationIsRejected()
    {
        using namespace smf;
        // With two tracks, a cut exactly between them leaves a well-formed first track, and only
        // the header's track count gives it away.
        const QByteArray whole = file(1, 480,
                                      {track(tempo(0, 400000) + endOfTrack()),
                                       track(program(0, 0, 1) + noteOn(0, 0, 60) + noteOff(960, 0, 60) + endOfTrack())});
        // If the whole file were refused too, the loop below would pass without proving anything.
        QVERIFY(scan(whole).ok);
        for (int n = 0; n < whole.size(); ++n)
            QVERIFY2(!scan(whole.left(n)).ok, qPrintable(QStringLiteral("accepted %1 of %2 bytes").arg(n).arg(whole.size())));
    }

    void tempoMap_data()
    {
        QTest::addColumn<int>("division");
        QTest::addColumn<TempoChanges>("changes");
        QTest::addColumn<qulonglong>("tick");
        QTest::addColumn<double>("ms");

        using Changes = TempoChanges;
        QTest::newRow("no change: 120 bpm") << 480 << Changes{} << 480ull << 500.0;
        QTest::newRow("before the change") << 480 << Changes{{960, 250000}} << 480ull << 500.0;
        // The old tempo covers the 960 ticks up to the change, so the change itself does not yet
        // shorten the time.
        QTest::newRow("at the change") << 480 << Changes{{960, 250000}} << 960ull << 1000.0;
        QTest::newRow("after the change") << 480 << Changes{{960, 250000}} << 1440ull << 1250.0;
        // 96 ticks at one second a quarter make 1000 ms, and the 48 after them, half a quarter at
        // two seconds, another 1000.
        QTest::newRow("two changes") << 96 << Changes{{0, 1000000}, {96, 2000000}} << 144ull << 2000.0;
        QTest::newRow("a zero tempo is skipped") << 480 << Changes{{0, 250000}, {480, 0}} << 960ull << 500.0;
        // 0xFFFFFF is the largest tempo three bytes can hold; with a division of 1, a single tick
        // lasts 16777.215 ms.
        QTest::newRow("slowest tempo") << 1 << Changes{{0, 0xFFFFFF}} << 1ull << 0xFFFFFF / 1000.0;
    }

    // Both ways: a seek to a time lands on the tick the synth plays at that time.
    void tempoMap()
    {
        QFETCH(int, division);
        QFETCH(TempoChanges, changes);
        QFETCH(qulonglong, tick);
        QFETCH(double, ms);
        std::vector<MidiTempoMap::Change> list;
        for (const auto &[t, us] : changes)
            list.push_back({t, us});
        const MidiTempoMap map(division, list);
        QCOMPARE(map.msAtTick(tick), ms);
        // The tick must come back exactly, so rounding in the division must not push it to a
        // neighbour.
        QCOMPARE(map.tickAtMs(ms), tick);
        const double nextMs = map.msAtTick(tick + 1);
        // A time between two ticks gives the later one. With no tempo change, tick 480 is at 500
        // ms and 481 at about 501.04, so 500.52 gives 481.
        QCOMPARE(map.tickAtMs((ms + nextMs) / 2), tick + 1);
        // The exact time of the next tick must give that tick and not the one after, although
        // times between ticks round up.
        QCOMPARE(map.tickAtMs(nextMs), tick + 1);
    }
};

ORVIK_TEST_MAIN(TestMidiFile)
#include "tst_MidiFile.moc"
