// Behaviours that a small slip in the code would change without any other
// test noticing: siege reach, id counters of a loaded save, the quick-save
// key, the synthesised sound table, window colours and rectangles, and the
// snapshot's bar rounding, scale and colour.
#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "env_util.h"
#include "file_util.h"
#include "input_util.h"
#include "pixel_util.h"
#include "snapshot_util.h"
#include "unit_fixture.h"

namespace {

// ---------------------------------------------------------------- siege reach

class SiegeReach : public UnitFixture {};

// A sieged gun reaches 1.6 times its range, to the pixel; an unsieged one only its range.
TEST_F(SiegeReach, SiegedUnitsFireAtOnePointSixTimesTheirRange) {
    const struct {
        int sieged;
        float gap;
        bool fires;
    } cases[] = {{1, 1600.0f, true}, {1, 1601.0f, false}, {1, 1599.0f, true},
                 {0, 1000.0f, true}, {0, 1001.0f, false}, {0, 1599.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sieged " << c.sieged << " gap " << c.gap);
        g->unit_count = 0;
        g->bullet_count = 0;
        const int me = spawn(UT_ARTILLERY, FACTION_TARNITE, 100.0f, 2000.0f);
        const int foe = spawn(UT_INFANTRY, FACTION_GORVAK, 100.0f + c.gap, 2000.0f);
        U(foe).attack = 0;
        U(foe).speed = 0;
        U(me).range = 1000.0f;
        U(me).sight = 100.0f;
        U(me).atk_cd = 0.0f;
        unit_issue_attack_unit(g.get(), me, U(foe).id);
        U(me).sieged = c.sieged;
        unit_update(g.get(), 1.0f / 30.0f);
        EXPECT_EQ(g->bullet_count > 0, c.fires);
    }
}

// ---------------------------------------------------------------- save ids

class SavedIds : public UnitFixture {};

// A counter equal to the largest id in the file would hand that id out again.
TEST_F(SavedIds, NextIdsEqualToTheLargestIdAreRaised) {
    ScratchDir dir("rustmire_caught");
    g->enemy = FACTION_GORVAK;  // a save names both sides
    spawn(UT_TANK, FACTION_TARNITE, 500, 500);
    spawn(UT_TANK, FACTION_GORVAK, 900, 500);
    const int top_unit = g->units[1].id;
    finished_bld(BT_BASE, FACTION_TARNITE, 20, 20);
    finished_bld(BT_POWER, FACTION_TARNITE, 30, 20);
    const int top_bld = g->buildings[1].id;
    g->unit_next_id = top_unit;
    g->bld_next_id = top_bld;
    const std::string p = dir.file("equal.brax");
    testing::internal::CaptureStdout();
    ASSERT_EQ(save_game(g.get(), p.c_str()), 1);
    auto back = std::make_unique<Game>();
    const int loaded = load_game(back.get(), p.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(back->unit_next_id, top_unit + 1);
    EXPECT_EQ(back->bld_next_id, top_bld + 1);
    map_free(&back->map);
}

// ---------------------------------------------------------------- quick save

class QuickSave : public UnitFixture {
protected:
    void SetUp() override {
        UnitFixture::SetUp();
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        old_cwd_ = buf;
        ASSERT_FALSE(dir_.path().empty());
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override {
        if (!old_cwd_.empty()) {
            EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
        }
        UnitFixture::TearDown();
    }
    ScratchDir dir_{"rustmire_caught"};
    std::string old_cwd_;
};

// F5 during a match writes the match to savegame.brax in the working directory.
TEST_F(QuickSave, F5WritesTheSaveFile) {
    g->enemy = FACTION_GORVAK;  // a save names both sides
    spawn(UT_TANK, FACTION_TARNITE, 500, 500);
    spawn(UT_BUGGY, FACTION_GORVAK, 700, 900);
    g->scrap[FACTION_TARNITE] = 1234;
    testing::internal::CaptureStdout();
    send_key(g.get(), SDL_KEYDOWN, SDLK_F5, SDL_SCANCODE_F5);
    send_key(g.get(), SDL_KEYUP, SDLK_F5, SDL_SCANCODE_F5);
    testing::internal::GetCapturedStdout();
    const std::string p = dir_.file("savegame.brax");
    ASSERT_TRUE(file_exists(p)) << "F5 wrote no savegame.brax";
    auto back = std::make_unique<Game>();
    testing::internal::CaptureStdout();
    const int loaded = load_game(back.get(), p.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(back->unit_count, 2);
    EXPECT_EQ(back->scrap[FACTION_TARNITE], 1234);
    EXPECT_EQ(back->units[1].type, UT_BUGGY);
    map_free(&back->map);
}

// ---------------------------------------------------------------- sound table

// Samples of each tone at chosen indices. The values come from a separate
// transcription of the synthesis rule in single precision (phase 6.28318 * freq
// * i / 22050, the fade, octave and decay envelopes, truncation toward zero),
// not from the module's own code.
struct ToneSamples {
    const char* name;
    int length;
    std::vector<std::pair<int, int>> at;  // index, sample
};

const ToneSamples kEffects[6] = {
    {"order", 1764, {{1, 1023}, {2, 2030}, {37, -7998}, {441, -5843}, {882, -2407}, {1323, 1203}, {1763, 4}}},
    {"shot", 1323, {{1, 984}, {2, 1961}, {37, 4260}, {330, 7979}, {661, -2783}, {992, -8734}, {1322, 11158}}},
    // 3149 is the one sample where the decay's order of multiplications differs from the fade's.
    {"explosion", 7717, {{1, 378}, {2, 755}, {37, 11926}, {1929, -7895}, {3149, -6962}, {3858, -7372}, {5787, -2531}, {7716, 0}}},
    {"confirm", 2205, {{1, 1837}, {2, 3607}, {37, 6042}, {551, 347}, {1102, -462}, {1653, 346}, {2204, 0}}},
    {"select", 1102, {{1, 2030}, {2, 3931}, {37, 1157}, {275, -960}, {551, -257}, {826, -447}, {1101, -4}}},
    {"refused", 2646, {{1, 731}, {2, 1460}, {37, 12065}, {661, 12966}, {1323, 3469}, {1984, -3327}, {2645, -12833}}},
};

// The music loop in step order: bass on even steps, melody on odd ones.
const ToneSamples kMusic[8] = {
    {"bass 110", 8379, {{1, 102}, {2, 205}, {37, 2990}, {2094, 814}, {4189, -983}, {6284, 666}, {8378, 0}}},
    {"melody 329.6", 4851, {{1, 138}, {2, 275}, {37, -478}, {1212, 740}, {2425, 737}, {3638, 252}, {4850, 0}}},
    {"bass 146.8", 8379, {{1, 137}, {2, 273}, {37, 3261}, {2094, -890}, {4189, -1055}, {6284, -701}, {8378, 0}}},
    {"melody 392", 4851, {{1, 164}, {2, 326}, {37, -1224}, {1212, -319}, {2425, 473}, {3638, -329}, {4850, 0}}},
    // 38: as for the explosion, the one sample where decay and fade differ.
    {"bass 130.8", 8379, {{1, 122}, {2, 243}, {37, 3202}, {38, 3223}, {2094, 1163}, {4189, -1331}, {6284, 807}, {8378, 0}}},
    // 1811: the one sample where the fade's order of multiplications differs from the decay's.
    {"melody 293.7", 4851, {{1, 123}, {2, 245}, {37, 65}, {1212, 867}, {1811, 641}, {2425, 700}, {3638, 98}, {4850, 0}}},
    {"bass 98", 8379, {{1, 91}, {2, 182}, {37, 2802}, {2094, 2303}, {4189, -1104}, {6284, -354}, {8378, 0}}},
    {"melody 261.6", 4851, {{1, 109}, {2, 218}, {37, 547}, {1212, 761}, {2425, -731}, {3638, 312}, {4850, 0}}},
};

// The media layer's disk driver plays the queue into a file, so the samples
// the game queued can be read back exactly as the device got them.
class SoundOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        raw_ = dir_.file("out.raw");
        drv_ = std::make_unique<EnvOverride>("SDL_AUDIODRIVER", "disk");
        file_ = std::make_unique<EnvOverride>("SDL_DISKAUDIOFILE", raw_.c_str());
        delay_ = std::make_unique<EnvOverride>("SDL_DISKAUDIODELAY", "2");  // ms per buffer: faster than real time
        ASSERT_EQ(audio_init(), 1) << SDL_GetError();
        ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
        for (SDL_AudioDeviceID id = 1; id < 64; id++)
            if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) dev_ = id;
        ASSERT_NE(dev_, 0u);
    }
    void TearDown() override { audio_shutdown(); }

    // Waits until the device has taken everything queued, and a little more so it is written.
    void drain() {
        for (int k = 0; k < 5000 && SDL_GetQueuedAudioSize(dev_) > 0; k++) SDL_Delay(1);
        ASSERT_EQ(SDL_GetQueuedAudioSize(dev_), 0u) << "the device does not play";
        SDL_Delay(20);
    }
    // Closes the device and returns what it played.
    std::vector<int16_t> played() {
        audio_shutdown();
        const std::vector<uint8_t> bytes = read_file(raw_);
        std::vector<int16_t> s(bytes.size() / 2);
        for (size_t i = 0; i < s.size(); i++) s[i] = (int16_t)(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return s;
    }
    // Cuts the played samples into tones: each starts one sample before the
    // first non-zero sample after the previous tone (every tone starts at phase 0).
    static std::vector<std::vector<int16_t>> cut(const std::vector<int16_t>& s, const std::vector<int>& lengths) {
        std::vector<std::vector<int16_t>> out;
        size_t pos = 0;
        for (int len : lengths) {
            while (pos < s.size() && s[pos] == 0) pos++;
            if (pos == 0 || pos - 1 + (size_t)len > s.size()) break;
            out.emplace_back(s.begin() + (long)(pos - 1), s.begin() + (long)(pos - 1 + len));
            pos += (size_t)len - 1;
        }
        return out;
    }
    static void expect_samples(const std::vector<int16_t>& got, const ToneSamples& want) {
        SCOPED_TRACE(want.name);
        ASSERT_EQ((int)got.size(), want.length);
        EXPECT_EQ(got[0], 0);
        for (const auto& [i, v] : want.at) EXPECT_EQ(got[(size_t)i], v) << "sample " << i;
    }

    ScratchDir dir_{"rustmire_caught"};
    std::string raw_;
    std::unique_ptr<EnvOverride> drv_, file_, delay_;
    SDL_AudioDeviceID dev_ = 0;
};

TEST_F(SoundOnDisk, EveryEffectHasItsToneVolumeAndKind) {
    std::vector<int> lengths;
    for (int id = 0; id < 6; id++) {
        audio_sfx(id);
        drain();
        lengths.push_back(kEffects[id].length);
    }
    const auto got = cut(played(), lengths);
    ASSERT_EQ(got.size(), 6u);
    for (int id = 0; id < 6; id++) expect_samples(got[(size_t)id], kEffects[id]);
}

TEST_F(SoundOnDisk, BothMusicVoicesPlayTheirNotes) {
    for (int k = 0; k < 8; k++) {
        audio_music_tick(0.4f);
        drain();
    }
    const std::vector<int16_t> s = played();
    // The loop's position carries over from earlier matches: the first note's
    // second sample, different for every note, tells where it stood.
    size_t first = 0;
    while (first < s.size() && s[first] == 0) first++;
    ASSERT_LT(first, s.size()) << "no music was played";
    int step = -1;
    for (int k = 0; k < 8; k++)
        if (kMusic[k].at[0].second == s[first]) step = k;
    ASSERT_GE(step, 0) << "the first note is none of the loop's: " << s[first];
    std::vector<int> lengths;
    for (int k = 0; k < 8; k++) lengths.push_back(kMusic[(step + k) % 8].length);
    const auto got = cut(s, lengths);
    ASSERT_EQ(got.size(), 8u);
    for (int k = 0; k < 8; k++) expect_samples(got[(size_t)k], kMusic[(step + k) % 8]);
}

// ---------------------------------------------------------------- window colours

// The match screen painted by the software renderer into a 1280 x 720 surface.
class WindowPaint : public UnitFixture {
protected:
    void SetUp() override {
        UnitFixture::SetUp();
        ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
        g->ren = canvas_.open();
        ASSERT_NE(canvas_.surf, nullptr);
        ASSERT_NE(g->ren, nullptr);
    }
    void TearDown() override {
        canvas_.close(g->ren);
        g->ren = nullptr;
        TTF_Quit();
        UnitFixture::TearDown();
    }
    void paint(void (*layer)(Game*), Rgb bg) { canvas_.paint(g.get(), layer, bg); }
    Rgb at(int x, int y) const { return canvas_.at(x, y); }
    Canvas1280 canvas_;
};

// The ring is (255, 245, 60) at alpha 220: on black that blends to (220, 211, 51),
// on white to (255, 246, 86).
TEST_F(WindowPaint, SelectionRingColour) {
    const int i = spawn(UT_INFANTRY, FACTION_TARNITE, 400, 300);
    U(i).selected = 1;
    U(i).heading = 1.5707964f;  // the facing line points down, away from the test row
    const int R = 36 / 2 + 2;
    const struct {
        Rgb bg, ring;
    } cases[] = {{{0, 0, 0}, {220, 211, 51}}, {{255, 255, 255}, {255, 246, 86}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bg);
        paint(render_units, c.bg);
        for (int d = 0; d < 3; d++) {
            EXPECT_EQ(at(400 - R + d, 300), c.ring) << "left, depth " << d;
            EXPECT_EQ(at(400 + R - d, 300), c.ring) << "right, depth " << d;
            EXPECT_EQ(at(400, 300 - R + d), c.ring) << "top, depth " << d;
        }
        EXPECT_EQ(at(400 - R - 1, 300), c.bg);
        EXPECT_EQ(at(400 - R + 3, 300), c.bg);
    }
}

// The button panel covers x 0 to 1279, y 582 to 719 in (20, 20, 24) at alpha 230,
// with its top edge a line in (90, 160, 70) and a divider at y 648.
TEST_F(WindowPaint, LowerPanelRectangle) {
    const Rgb bg = {255, 255, 255};
    const Rgb panel = {43, 43, 46};  // (20, 20, 24) at 230 over white
    paint(render_build_menu, bg);
    for (int x : {0, 1100, 1279}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(x, 581), bg);
        EXPECT_EQ(at(x, 582), (Rgb{90, 160, 70}));
        EXPECT_EQ(at(x, 583), panel);
        EXPECT_EQ(at(x, 647), panel);
        EXPECT_EQ(at(x, 649), panel);
        EXPECT_EQ(at(x, 719), panel);
    }
    EXPECT_EQ(at(5, 700), panel) << "left of the first button";
}

// ---------------------------------------------------------------- snapshot bars

// With nothing near the player's start at tile (0, 0) the camera sits at (0, 0):
// canvas pixels are world pixels.
class SnapBars : public SnapshotScene {
protected:
    // Length of the run of colour c going right from (x, y).
    static int run(const Shot& s, int x, int y, Rgb c) {
        int n = 0;
        while (x + n < 640 && s.at(x + n, y) == c) n++;
        return n;
    }
};

// Health bars round to the nearest pixel: 41 * 0.5 = 20.5 fills 21 of a unit's 41,
// 64 * 0.93 = 59.52 fills 60 of a two-tile building's 64.
TEST_F(SnapBars, HealthBarsRoundToTheNearestPixel) {
    const struct {
        float hp;
        int fill;
    } unit_cases[] = {{50.0f, 21}, {30.0f, 12}, {60.0f, 25}};
    for (const auto& c : unit_cases) {
        SCOPED_TRACE(c.hp);
        g_->unit_count = 0;
        add_unit(UT_ROCKET, FACTION_TARNITE, 320.0f, 180.0f).hp = c.hp;
        const Shot s = shoot();
        EXPECT_NE(s.at(300 + c.fill - 1, 155), (Rgb{55, 48, 36}));
        EXPECT_EQ(s.at(300 + c.fill, 155), (Rgb{55, 48, 36}));
    }
    g_->unit_count = 0;
    const struct {
        float hp;
        int fill;
    } bld_cases[] = {{930.0f, 60}, {905.0f, 58}, {742.0f, 47}};
    for (const auto& c : bld_cases) {
        SCOPED_TRACE(c.hp);
        g_->bld_count = 0;
        add_bld(BT_REFINERY, FACTION_TARNITE, 10, 5, 2, 2).hp = c.hp;
        const Shot s = shoot();
        const Rgb fill = {55, 235, 40};
        EXPECT_EQ(run(s, 320, 155, fill), c.fill);
        EXPECT_EQ(s.at(320 + c.fill, 155), (Rgb{55, 48, 36}));
    }
}

// The scrap gauge is 179 pixels for a full store: (int)(s / 8000 * 179).
TEST_F(SnapBars, ScrapGaugeScaleIs179Pixels) {
    const Rgb fill = {230, 200, 70}, bg = {28, 26, 18};
    const struct {
        int scrap, w;
    } cases[] = {{8000, 179}, {4089, 91}, {7777, 174}, {3100, 69}, {400, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scrap);
        g_->scrap[FACTION_TARNITE] = c.scrap;
        const Shot s = shoot();
        EXPECT_EQ(s.at(36 + c.w - 1, 10), fill);
        if (c.w < 179) {
            EXPECT_EQ(s.at(36 + c.w, 10), bg);
        } else {
            EXPECT_EQ(s.at(36 + c.w, 10), (Rgb{22, 26, 32})) << "the gauge ends at its frame";
        }
    }
}

// Supply exactly meeting demand is not a shortage: the bar stays green.
TEST_F(SnapBars, PowerGaugeIsGreenWhenSupplyMeetsDemand) {
    const Rgb red = {220, 70, 60}, green = {70, 210, 90};
    const struct {
        const char* what;
        int factories, turrets;
        Rgb c;
    } cases[] = {{"100 for 100", 2, 0, green}, {"100 for 90", 1, 2, green}, {"100 for 105", 1, 3, red}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_->bld_count = 0;
        add_bld(BT_POWER, FACTION_TARNITE, 100, 100, 1, 1);
        add_bld(BT_BASE, FACTION_TARNITE, 100, 90, 2, 2);  // 20
        for (int i = 0; i < c.factories; i++) add_bld(BT_WARFACTORY, FACTION_TARNITE, 100, 102, 2, 2);  // 40 each
        for (int i = 0; i < c.turrets; i++) add_bld(BT_TURRET, FACTION_TARNITE, 100, 104, 1, 1);        // 15 each
        const Shot s = shoot();
        EXPECT_EQ(s.at(236, 10), c.c);
    }
}

}  // namespace
