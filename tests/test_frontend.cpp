// Window start-up, frame driver, key input, camera scrolling and synthesised
// sound, down to the samples the device plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brax.h"
#include "env_util.h"
#include "file_util.h"
#include "input_util.h"

namespace {

// No display and no sound card are needed: the offscreen and dummy drivers
// stand in, unless the environment already chose others.
void use_headless_drivers() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The offscreen GL driver keeps allocations past shutdown, which the leak
    // checker of the sanitizer build reports; plain software rendering does not.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
}

std::unique_ptr<Game> new_game() {
    return std::unique_ptr<Game>(new Game());  // value-initialised: all zero
}

void close_video(Game* g) {
    sprites_free(&g->spr);
    memset(&g->spr, 0, sizeof g->spr);
    if (g->ren) SDL_DestroyRenderer(g->ren);
    if (g->win) SDL_DestroyWindow(g->win);
    g->ren = nullptr;
    g->win = nullptr;
    TTF_Quit();
    SDL_Quit();
}

// ---------------------------------------------------------------- sound

struct ToneCase {
    const char* name;
    float freq, dur, vol;
    int kind;
    int samples;
    std::vector<int> last;  // the final samples of the tone
};

// Effect rows and the music voices, with the lengths and tails the synthesis must give.
const std::vector<ToneCase>& tone_cases() {
    static const std::vector<ToneCase> cases = {
        {"order", 440.0f, 0.08f, 0.25f, 0, 1764, {12, 10, 7, 4}},
        {"shot", 220.0f, 0.06f, 0.3f, 1, 1323, {11104, 11166, 11158}},
        {"explosion", 90.0f, 0.35f, 0.45f, 2, 7717, {1, 0, 0, 0, 0}},
        {"confirm", 660.0f, 0.1f, 0.3f, 0, 2205, {-18, -12, -7, -3, 0}},
        {"select", 880.0f, 0.05f, 0.25f, 0, 1102, {-48, -40, -30, -20, -10, -4}},
        {"refused", 140.0f, 0.12f, 0.35f, 1, 2646, {-12708, -12833}},
        {"bass", 110.0f, 0.38f, 0.1f, 2, 8379, {}},
        {"melody", 329.6f, 0.22f, 0.045f, 0, 4851, {}},
    };
    return cases;
}

TEST(FrontendAudioSynth, LengthsStartAndTails) {
    for (const ToneCase& c : tone_cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(audio_synth(c.freq, c.dur, c.vol, c.kind, nullptr, 0), c.samples);
        std::vector<int16_t> buf((size_t)c.samples);
        ASSERT_EQ(audio_synth(c.freq, c.dur, c.vol, c.kind, buf.data(), c.samples), c.samples);
        EXPECT_EQ(buf[0], 0) << "the sine starts at phase 0";
        std::vector<int> tail;
        for (size_t i = buf.size() - c.last.size(); i < buf.size(); i++) tail.push_back(buf[i]);
        EXPECT_EQ(tail, c.last);
    }
}

TEST(FrontendAudioSynth, StaysWithinBufferAndSixteenBits) {
    // A short buffer gets only what fits; the full length is still reported.
    int16_t small[8];
    for (int16_t& s : small) s = 0x5A5A;
    EXPECT_EQ(audio_synth(140.0f, 0.12f, 0.35f, 1, small, 4), 2646);
    EXPECT_EQ(small[4], 0x5A5A);
    EXPECT_EQ(audio_synth(140.0f, 0.0f, 0.35f, 1, small, 8), 0) << "a zero-length tone";
    // The loudest effect stays well inside the sample range.
    std::vector<int16_t> buf(2646);
    audio_synth(140.0f, 0.12f, 0.35f, 1, buf.data(), (int)buf.size());
    int peak = 0;
    for (int16_t s : buf) peak = std::max(peak, std::abs((int)s));
    EXPECT_LT(peak, 13040);
    EXPECT_GT(peak, 12000);
}

// An open device, found and paused so the dummy driver does not drain the queue
// while the test measures it.
class FrontendAudioDevice : public ::testing::Test {
protected:
    void SetUp() override {
        use_headless_drivers();
        ASSERT_EQ(audio_init(), 1) << SDL_GetError();
        for (SDL_AudioDeviceID id = 1; id < 64; id++)
            if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) dev_ = id;
        ASSERT_NE(dev_, 0u) << "audio_init must leave its device playing";
        SDL_PauseAudioDevice(dev_, 1);
        SDL_ClearQueuedAudio(dev_);
    }
    void TearDown() override { audio_shutdown(); }
    Uint32 queued() const { return SDL_GetQueuedAudioSize(dev_); }
    void push_silence(Uint32 bytes) {
        std::vector<uint8_t> z(bytes, 0);
        SDL_QueueAudio(dev_, z.data(), bytes);
    }

    SDL_AudioDeviceID dev_ = 0;
};

TEST_F(FrontendAudioDevice, EachEffectQueuesItsTone) {
    const int samples[6] = {1764, 1323, 7717, 2205, 1102, 2646};
    for (int id = 0; id < 6; id++) {
        SCOPED_TRACE(id);
        SDL_ClearQueuedAudio(dev_);
        audio_sfx(id);
        EXPECT_EQ(queued(), (Uint32)samples[id] * 2u);
    }
}

TEST_F(FrontendAudioDevice, SilentIdsQueueNothing) {
    for (int id : {(int)SFX_MENU_MOVE, -1, 7, 1000, INT_MIN}) {
        SCOPED_TRACE(id);
        audio_sfx(id);
        EXPECT_EQ(queued(), 0u);
    }
}

TEST_F(FrontendAudioDevice, EffectsQueueOneAfterAnother) {
    audio_sfx(SFX_ORDER);
    audio_sfx(SFX_SHOT);
    audio_sfx(SFX_CONFIRM);
    EXPECT_EQ(queued(), (1764u + 1323u + 2205u) * 2u);
}

TEST_F(FrontendAudioDevice, BacklogOfAFractionOfASecondDropsNewEffectsNotMusic) {
    audio_sfx(SFX_CONFIRM);
    audio_sfx(SFX_SHOT);  // queued: 0.1 s was waiting
    EXPECT_EQ(queued(), (2205u + 1323u) * 2u);
    audio_sfx(SFX_SHOT);  // 0.16 s waits: dropped
    EXPECT_EQ(queued(), (2205u + 1323u) * 2u);
    const Uint32 before = queued();
    audio_music_tick(0.4f);  // a note waits its turn instead
    EXPECT_TRUE(queued() - before == 8379u * 2u || queued() - before == 4851u * 2u);
}

TEST_F(FrontendAudioDevice, MusicAlternatesBassAndMelodyOneNotePerCall) {
    const Uint32 bass = 8379u * 2u, mel = 4851u * 2u;
    // The clock's residue from earlier calls is below 0.4 s, so every 0.4 s step plays one note.
    std::vector<Uint32> notes;
    for (int i = 0; i < 9; i++) {
        SDL_ClearQueuedAudio(dev_);
        audio_music_tick(0.4f);
        notes.push_back(queued());
    }
    for (size_t i = 0; i < notes.size(); i++) {
        ASSERT_TRUE(notes[i] == bass || notes[i] == mel) << "note " << i << ": " << notes[i];
        if (i > 0) {
            EXPECT_NE(notes[i], notes[i - 1]) << "bass and melody alternate";
        }
    }
    // A long step plays one note and keeps the surplus for the next calls.
    SDL_ClearQueuedAudio(dev_);
    audio_music_tick(1.0f);
    const Uint32 one = queued();
    EXPECT_TRUE(one == bass || one == mel);
    SDL_ClearQueuedAudio(dev_);
    audio_music_tick(0.0f);
    EXPECT_TRUE(queued() == bass || queued() == mel) << "the surplus of 0.6 s plays the next note";
    // Short steps gather until the clock reaches 0.4 s.
    SDL_ClearQueuedAudio(dev_);
    audio_music_tick(0.0f);
    audio_music_tick(0.0f);
    const Uint32 before = queued();
    EXPECT_LE(before, bass) << "at most one more note from the residue";
}

TEST(FrontendAudio, WithoutDeviceEverythingIsSilentAndSafe) {
    use_headless_drivers();
    audio_shutdown();  // safe without a device
    audio_sfx(SFX_EXPLOSION);
    audio_music_tick(5.0f);
    {
        EnvOverride drv("SDL_AUDIODRIVER", "no-such-audio-driver");
        EXPECT_EQ(audio_init(), 0);
    }
    audio_sfx(SFX_ORDER);
    audio_music_tick(1.0f);
    audio_shutdown();
    audio_shutdown();
    // A later successful open works as usual.
    EXPECT_EQ(audio_init(), 1);
    audio_shutdown();
}

// ---------------------------------------------------------------- window and frame

TEST(FrontendRender, InitOpensWindowEvenWithoutSound) {
    use_headless_drivers();
    EnvOverride drv("SDL_AUDIODRIVER", "no-such-audio-driver");
    auto g = new_game();
    ASSERT_EQ(render_init(g.get()), 1) << SDL_GetError();
    ASSERT_NE(g->win, nullptr);
    ASSERT_NE(g->ren, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(g->win), "rustmire - Dreadmoor");
    int w = 0, h = 0;
    SDL_GetWindowSize(g->win, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetRenderDrawBlendMode(g->ren, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    EXPECT_EQ(TTF_WasInit(), 1);
    // The missing sound device only leaves the game silent.
    EXPECT_EQ(audio_init(), 0);
    audio_sfx(SFX_CONFIRM);
    audio_shutdown();
    close_video(g.get());
}

TEST(FrontendRender, InitReportsMediaLayerFailure) {
    use_headless_drivers();
    EnvOverride drv("SDL_VIDEODRIVER", "no-such-video-driver");
    auto g = new_game();
    testing::internal::CaptureStderr();
    const int r = render_init(g.get());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(err.rfind("SDL_Init: ", 0), 0u) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(g->win, nullptr);
    SDL_Quit();
}

class FrontendFrame : public ::testing::Test {
protected:
    void SetUp() override {
        use_headless_drivers();
        g_ = new_game();
        ASSERT_EQ(render_init(g_.get()), 1) << SDL_GetError();
        g_->state = GAME_PLAYING;
        g_->cam.x = 100.25f;
        g_->cam.y = 200.5f;
    }
    void TearDown() override { close_video(g_.get()); }

    // Number of rand() values the frame drew: compared against a fresh sequence.
    int rand_draws_during_frame() {
        srand(4242);
        std::vector<int> seq;
        for (int i = 0; i < 4; i++) seq.push_back(rand());
        srand(4242);
        render_frame(g_.get());
        const int next = rand();
        for (int i = 0; i < 4; i++)
            if (seq[i] == next) return i;
        return -1;
    }

    std::unique_ptr<Game> g_;
};

TEST_F(FrontendFrame, ShakeMovesOnlyThisFrame) {
    g_->cam.shake = 5;
    EXPECT_EQ(rand_draws_during_frame(), 2);
    EXPECT_NEAR(g_->cam.x, 100.25f, 1e-3f);
    EXPECT_NEAR(g_->cam.y, 200.5f, 1e-3f);
    EXPECT_EQ(g_->cam.shake, 5) << "the decay belongs to the simulation";
}

TEST_F(FrontendFrame, NoShakeDrawsNoRandomNumbers) {
    for (int shake : {0, -3}) {
        g_->cam.shake = shake;
        EXPECT_EQ(rand_draws_during_frame(), 0);
        EXPECT_EQ(g_->cam.x, 100.25f);
        EXPECT_EQ(g_->cam.y, 200.5f);
    }
}

TEST_F(FrontendFrame, MenuIgnoresTheShake) {
    g_->state = GAME_MENU;
    g_->cam.shake = 8;
    EXPECT_EQ(rand_draws_during_frame(), 0);
    EXPECT_EQ(g_->cam.x, 100.25f);
    EXPECT_EQ(g_->cam.y, 200.5f);
}

TEST_F(FrontendFrame, EventLogWithOddRingStateIsSafe) {
    // Lines filling all 96 bytes and ring counters from a damaged record.
    for (auto& l : g_->log) memset(l, 'x', sizeof l);
    TTF_Font* own = nullptr;  // so the lines are really drawn, also where the sprite set found no font
    if (!g_->spr.font_small)
        g_->spr.font_small = own = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 14);
    char before[LOG_LINES][LOG_LINE_LEN];
    memcpy(before, g_->log, sizeof before);
    for (int head : {0, 31, 32, 1000, -5}) {
        g_->log_head = head;
        g_->log_count = 32;
        render_frame(g_.get());
        // Drawing reads the ring and never writes to it.
        EXPECT_EQ(g_->log_head, head);
        EXPECT_EQ(g_->log_count, 32);
        EXPECT_EQ(memcmp(before, g_->log, sizeof before), 0) << "head " << head;
    }
    if (own) {
        TTF_CloseFont(own);
        g_->spr.font_small = nullptr;
    }
}

TEST_F(FrontendFrame, TextWithoutFontOrStringDrawsNothing) {
    const SDL_Color c = {255, 255, 255, 255};
    // Pixels of the frame that are not black.
    auto lit = [&] {
        std::vector<uint8_t> px((size_t)1280 * 720 * 4);
        EXPECT_EQ(SDL_RenderReadPixels(g_->ren, nullptr, SDL_PIXELFORMAT_ABGR8888, px.data(), 1280 * 4), 0)
            << SDL_GetError();
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4) n += (px[i] | px[i + 1] | px[i + 2]) != 0;
        return n;
    };
    SDL_SetRenderDrawColor(g_->ren, 0, 0, 0, 255);
    SDL_RenderClear(g_->ren);
    const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    TTF_Font* f = TTF_OpenFont(path, 14);
    render_text(&g_->spr, g_->ren, nullptr, "text", 0, 0, c);
    render_text(&g_->spr, g_->ren, f, nullptr, 0, 0, c);
    render_text(&g_->spr, g_->ren, f, "", 0, 0, c);
    EXPECT_EQ(lit(), 0);
    if (!f) {
        FILE* file = fopen(path, "rb");
        const bool present = file != nullptr;
        if (file) fclose(file);
        ASSERT_FALSE(present) << "the font file is there but did not open";
        GTEST_SKIP() << "no DejaVu Sans file: the drawn text cannot be compared";
    }
    // The same call with a font and a string does draw: the pixels are really read.
    render_text(&g_->spr, g_->ren, f, "Scrap 500", 10, 10, c);
    EXPECT_GT(lit(), 0);
    TTF_CloseFont(f);
}

// ---------------------------------------------------------------- keys and camera

class FrontendInput : public ::testing::Test {
protected:
    void SetUp() override {
        use_headless_drivers();
        g_ = new_game();
        g_->human = FACTION_TARNITE;
        g_->unlocked = 1;
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override {
        // Release every key a test may have left held: the table lives for the whole run.
        for (int sc = 0; sc < SDL_NUM_SCANCODES; sc++) send(SDL_KEYUP, SDLK_UNKNOWN, (SDL_Scancode)sc);
        SDL_SetModState(KMOD_NONE);
    }
    void send(Uint32 type, SDL_Keycode sym, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN) {
        send_key(g_.get(), type, sym, sc);
    }
    void press(SDL_Keycode sym, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN) { send(SDL_KEYDOWN, sym, sc); }

    std::unique_ptr<Game> g_;
};

TEST_F(FrontendInput, FCyclesTheFactionInTheMenu) {
    const struct {
        int before, after;
    } cases[] = {{1, 2}, {2, 3}, {3, 1}, {0, 1}, {4, 1}, {-7, 1}};
    for (const auto& c : cases) {
        g_->state = GAME_MENU;
        g_->human = (Faction)c.before;
        press(SDLK_f);
        EXPECT_EQ(g_->human, c.after) << "from " << c.before;
    }
    g_->state = GAME_PLAYING;
    g_->human = FACTION_TARNITE;
    press(SDLK_f);
    EXPECT_EQ(g_->human, FACTION_TARNITE) << "F does nothing during a match";
}

TEST_F(FrontendInput, MenuRowWrapsAround) {
    const int count = mission_count();
    ASSERT_GE(count, 2) << "the mission table is short";
    g_->state = GAME_MENU;
    g_->menu_sel = 0;
    press(SDLK_UP);
    EXPECT_EQ(g_->menu_sel, count - 1);
    press(SDLK_DOWN);
    EXPECT_EQ(g_->menu_sel, 0);
    press(SDLK_DOWN);
    EXPECT_EQ(g_->menu_sel, 1);
    press(SDLK_UP);
    EXPECT_EQ(g_->menu_sel, 0);
}

TEST_F(FrontendInput, LockedMissionsDoNotStart) {
    g_->state = GAME_MENU;
    g_->unlocked = 3;
    g_->menu_sel = 5;
    for (SDL_Keycode k : {SDLK_RETURN, SDLK_KP_ENTER, SDLK_3, SDLK_9}) {
        press(k);
        EXPECT_EQ(g_->state, GAME_MENU) << "key " << k;
    }
    g_->unlocked = 0;
    press(SDLK_0);
    EXPECT_EQ(g_->state, GAME_MENU);
}

TEST_F(FrontendInput, SpacePausesOnlyAMatchInProgress) {
    const struct {
        GameState before, after;
    } cases[] = {{GAME_PLAYING, GAME_PAUSED}, {GAME_PAUSED, GAME_PLAYING}, {GAME_WON, GAME_WON},
                 {GAME_LOST, GAME_LOST},       {GAME_MENU, GAME_MENU}};
    for (const auto& c : cases) {
        g_->state = c.before;
        press(SDLK_SPACE);
        EXPECT_EQ(g_->state, c.after) << "from " << c.before;
    }
}

TEST_F(FrontendInput, MReturnsToTheMenuOnlyAfterTheMatch) {
    const struct {
        GameState before, after;
    } cases[] = {{GAME_WON, GAME_MENU}, {GAME_LOST, GAME_MENU}, {GAME_PLAYING, GAME_PLAYING},
                 {GAME_PAUSED, GAME_PAUSED}};
    for (const auto& c : cases) {
        g_->state = c.before;
        press(SDLK_m);
        EXPECT_EQ(g_->state, c.after) << "from " << c.before;
    }
}

TEST_F(FrontendInput, EscapeLeavesPlacementInEveryMatchState) {
    for (GameState s : {GAME_PLAYING, GAME_PAUSED, GAME_WON}) {
        g_->state = s;
        g_->placing = 1;
        press(SDLK_ESCAPE);
        EXPECT_EQ(g_->placing, 0) << "state " << s;
    }
    g_->state = GAME_MENU;
    g_->placing = 1;
    press(SDLK_ESCAPE);
    EXPECT_EQ(g_->placing, 1) << "the menu has its own keys";
}

TEST_F(FrontendInput, CtrlDigitStoresTheSelection) {
    g_->state = GAME_PLAYING;
    g_->selection[0] = 5;
    g_->selection[1] = 9;
    g_->selection[2] = 12;
    g_->sel_count = 3;
    // Ctrl comes with the key event itself.
    const auto ctrl_press = [&](SDL_Keycode sym, Uint16 mod) {
        send_key(g_.get(), SDL_KEYDOWN, sym, SDL_SCANCODE_UNKNOWN, mod);
    };
    ctrl_press(SDLK_3, KMOD_LCTRL);
    ASSERT_EQ(g_->group_count[2], 3);
    EXPECT_EQ(g_->groups[2][0], 5);
    EXPECT_EQ(g_->groups[2][1], 9);
    EXPECT_EQ(g_->groups[2][2], 12);
    EXPECT_EQ(g_->sel_count, 3) << "storing leaves the selection";

    g_->sel_count = 0;
    ctrl_press(SDLK_3, KMOD_RCTRL);
    EXPECT_EQ(g_->group_count[2], 0) << "an empty selection empties the group";

    // A damaged count never copies past the 256 entries.
    g_->groups[1][0] = -1;
    g_->sel_count = 100000;
    ctrl_press(SDLK_9, KMOD_RCTRL);
    EXPECT_EQ(g_->group_count[8], MAX_SELECTION);
    g_->sel_count = -4;
    ctrl_press(SDLK_1, KMOD_RCTRL);
    EXPECT_EQ(g_->group_count[0], 0);
    EXPECT_EQ(g_->groups[1][0], -1);

    // Outside play the digits do nothing.
    g_->state = GAME_PAUSED;
    g_->sel_count = 3;
    ctrl_press(SDLK_2, KMOD_RCTRL);
    EXPECT_EQ(g_->group_count[1], 0);
}

TEST_F(FrontendInput, DigitRecallsLiveUnitsOfTheGroup) {
    g_->state = GAME_PLAYING;
    const struct {
        int id;
        Faction f;
        int dead;
    } units[] = {{5, FACTION_TARNITE, 0}, {9, FACTION_TARNITE, 1}, {12, FACTION_GORVAK, 0}, {20, FACTION_TARNITE, 0}};
    for (int i = 0; i < 4; i++) {
        g_->units[i].id = units[i].id;
        g_->units[i].faction = units[i].f;
        g_->units[i].dead = units[i].dead;
        g_->units[i].type = UT_INFANTRY;
    }
    g_->unit_count = 4;
    g_->unit_next_id = 21;
    ASSERT_EQ(unit_by_id(g_.get(), 5), &g_->units[0]) << "unit lookup";
    g_->sel_count = 1;
    unit_clear_selection(g_.get());
    ASSERT_EQ(g_->sel_count, 0) << "clearing the selection";

    const int group[] = {9, 12, 77, 5};
    memcpy(g_->groups[3], group, sizeof group);
    g_->group_count[3] = 4;
    g_->selection[0] = 20;
    g_->sel_count = 1;
    g_->units[3].selected = 1;
    press(SDLK_4);
    ASSERT_EQ(g_->sel_count, 2);
    EXPECT_EQ(g_->selection[0], 12) << "the faction of a recalled unit is not tested";
    EXPECT_EQ(g_->selection[1], 5);
    EXPECT_EQ(g_->units[0].selected, 1);
    EXPECT_EQ(g_->units[2].selected, 1);
    EXPECT_EQ(g_->units[3].selected, 0) << "the old selection is cleared";
    EXPECT_EQ(g_->group_count[3], 4) << "ids that give nothing stay in the group";

    // An empty group leaves the selection as it was.
    press(SDLK_7);
    EXPECT_EQ(g_->sel_count, 2);

    // A group whose units are all gone empties the selection.
    g_->groups[5][0] = 9;
    g_->groups[5][1] = 77;
    g_->group_count[5] = 2;
    press(SDLK_6);
    EXPECT_EQ(g_->sel_count, 0);
}

TEST_F(FrontendInput, SelectAllOnlyWhilePlaying) {
    g_->units[0].id = 1;
    g_->units[0].faction = FACTION_TARNITE;
    g_->unit_count = 1;
    g_->state = GAME_PAUSED;
    press(SDLK_a, SDL_SCANCODE_A);
    EXPECT_EQ(g_->sel_count, 0);
    g_->state = GAME_PLAYING;
    press(SDLK_a, SDL_SCANCODE_A);
    ASSERT_EQ(g_->sel_count, 1);
    EXPECT_EQ(g_->selection[0], 1);
}

TEST_F(FrontendInput, OutOfRangeScancodesAreIgnored) {
    // A match in progress with a placement under way, so any action a stray key took would show.
    g_->state = GAME_PLAYING;
    g_->cam.x = 1000.0f;
    g_->cam.y = 1000.0f;
    g_->placing = 1;
    g_->place_type = BT_POWER;
    auto before = new_game();
    memcpy(before.get(), g_.get(), sizeof(Game));
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_UNKNOWN;
    // Raw values no enumerator names, as a damaged or foreign event might carry.
    for (int raw : {100000, -3, 512}) {
        memcpy(&e.key.keysym.scancode, &raw, sizeof raw);
        e.type = SDL_KEYDOWN;
        input_handle(g_.get(), &e);
        e.type = SDL_KEYUP;
        input_handle(g_.get(), &e);
    }
    input_handle(g_.get(), nullptr);
    e.type = SDL_QUIT;
    input_handle(g_.get(), &e);
    EXPECT_EQ(memcmp(before.get(), g_.get(), sizeof(Game)), 0) << "the record is unchanged";
}

// Camera scrolling needs a window so the pointer position can be set.
class FrontendCamera : public FrontendInput {
protected:
    void SetUp() override {
        FrontendInput::SetUp();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        win_ = SDL_CreateWindow("camera", 0, 0, 1280, 720, SDL_WINDOW_SHOWN);
        ASSERT_NE(win_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        FrontendInput::TearDown();
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
    }
    void pointer(int x, int y) {
        SDL_WarpMouseInWindow(win_, x, y);
        SDL_PumpEvents();
        int mx = -1, my = -1;
        SDL_GetMouseState(&mx, &my);
        ASSERT_EQ(mx, x);
        ASSERT_EQ(my, y);
    }
    SDL_Window* win_ = nullptr;
};

TEST_F(FrontendCamera, KeysAndEdgesScroll) {
    const struct {
        const char* name;
        std::vector<SDL_Scancode> keys;
        int mx, my;
        float x, y;  // expected, from (1000, 1000) after 0.1 s
    } cases[] = {
        {"still", {}, 640, 360, 1000, 1000},
        {"W", {SDL_SCANCODE_W}, 640, 360, 1000, 940},
        {"W and Up count once", {SDL_SCANCODE_W, SDL_SCANCODE_UP}, 640, 360, 1000, 940},
        {"W and S cancel", {SDL_SCANCODE_W, SDL_SCANCODE_S}, 640, 360, 1000, 1000},
        {"Down", {SDL_SCANCODE_DOWN}, 640, 360, 1000, 1060},
        {"A and Left count once", {SDL_SCANCODE_A, SDL_SCANCODE_LEFT}, 640, 360, 940, 1000},
        {"Right", {SDL_SCANCODE_RIGHT}, 640, 360, 1060, 1000},
        {"D", {SDL_SCANCODE_D}, 640, 360, 1060, 1000},
        {"left edge", {}, 7, 360, 940, 1000},
        {"just inside left", {}, 8, 360, 1000, 1000},
        {"right edge", {}, 1273, 360, 1060, 1000},
        {"just inside right", {}, 1272, 360, 1000, 1000},
        {"top edge", {}, 640, 7, 1000, 940},
        {"bottom band start", {}, 640, 641, 1000, 1060},
        {"bottom band end", {}, 640, 711, 1000, 1060},
        {"below the band", {}, 640, 712, 1000, 1000},
        {"above the band", {}, 640, 640, 1000, 1000},
        {"key and edge add up", {SDL_SCANCODE_D}, 1279, 0, 1120, 940},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (SDL_Scancode sc : c.keys) press(SDLK_UNKNOWN, sc);
        pointer(c.mx, c.my);
        g_->cam.x = 1000.0f;
        g_->cam.y = 1000.0f;
        input_camera(g_.get(), 0.1f);
        EXPECT_FLOAT_EQ(g_->cam.x, c.x);
        EXPECT_FLOAT_EQ(g_->cam.y, c.y);
        for (SDL_Scancode sc : c.keys) send(SDL_KEYUP, SDLK_UNKNOWN, sc);
    }
}

TEST_F(FrontendCamera, ReleasedKeysStopScrolling) {
    pointer(640, 360);
    press(SDLK_w, SDL_SCANCODE_W);
    send(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W);
    g_->cam.x = 500.0f;
    g_->cam.y = 500.0f;
    input_camera(g_.get(), 0.05f);
    EXPECT_EQ(g_->cam.y, 500.0f);
}

TEST_F(FrontendCamera, ClampsToTheMap) {
    pointer(640, 360);
    const struct {
        float x, y, ex, ey;
    } cases[] = {{-50, -50, 0, 0}, {3000, 4000, 2816, 3448}, {2816, 3448, 2816, 3448}, {1, 3447, 1, 3447}};
    for (const auto& c : cases) {
        g_->cam.x = c.x;
        g_->cam.y = c.y;
        input_camera(g_.get(), 0.0f);
        EXPECT_EQ(g_->cam.x, c.ex);
        EXPECT_EQ(g_->cam.y, c.ey);
    }
    // Scrolling past the top-left stops at the edge.
    press(SDLK_UNKNOWN, SDL_SCANCODE_W);
    press(SDLK_UNKNOWN, SDL_SCANCODE_A);
    g_->cam.x = 10.0f;
    g_->cam.y = 10.0f;
    input_camera(g_.get(), 0.05f);
    EXPECT_EQ(g_->cam.x, 0.0f);
    EXPECT_EQ(g_->cam.y, 0.0f);
}

// ---------------------------------------------------------------- sound in time

// 0.15 s of 22050 two-byte samples a second.
constexpr Uint32 WAIT_LIMIT = 6615;
constexpr Uint32 LONGEST_EFFECT = 7717 * 2;

TEST_F(FrontendAudioDevice, EffectsAreQueuedOnlyWhileLittleWaits) {
    const struct {
        Uint32 waiting;
        bool queued;
    } cases[] = {{0, true}, {WAIT_LIMIT - 1, true}, {WAIT_LIMIT + 1, false}, {44100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waiting);
        SDL_ClearQueuedAudio(dev_);
        push_silence(c.waiting);
        audio_sfx(SFX_SHOT);
        EXPECT_EQ(queued(), c.waiting + (c.queued ? 1323u * 2u : 0u));
    }
    // Two short orders fit, the third waits too long.
    SDL_ClearQueuedAudio(dev_);
    for (int k = 0; k < 3; k++) audio_sfx(SFX_ORDER);
    EXPECT_EQ(queued(), 2u * 1764u * 2u);
}

TEST_F(FrontendAudioDevice, BurstStaysInTimeAndTheMusicKeepsEveryNote) {
    const Uint32 bass = 8379u * 2u, mel = 4851u * 2u;
    for (int tick = 0; tick < 20; tick++) {
        SCOPED_TRACE(tick);
        for (int k = 0; k < 40; k++) {
            audio_sfx((tick * 7 + k) % 6);
            const Uint32 q = queued();
            // While music waits, effects stop at once; the bound is checked on the effects alone below.
            if (tick == 0) {
                EXPECT_LT(q, WAIT_LIMIT + LONGEST_EFFECT);
            }
        }
        const Uint32 before = queued();
        audio_music_tick(0.4f);
        const Uint32 note = queued() - before;
        EXPECT_TRUE(note == bass || note == mel) << "the note of step " << tick << " was " << note << " bytes";
    }
    // Effects alone, whatever the burst: under 0.15 s plus one tone waits.
    SDL_ClearQueuedAudio(dev_);
    Uint32 worst = 0;
    for (int k = 0; k < 600; k++) {
        audio_sfx((k * 5) % 6);
        worst = std::max(worst, queued());
        if (k % 50 == 49) SDL_ClearQueuedAudio(dev_);  // as if the device had caught up
    }
    EXPECT_LT(worst, WAIT_LIMIT + LONGEST_EFFECT);
}


// ---------------------------------------------------------------- the samples the device plays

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

    ScratchDir dir_{"rustmire_sound"};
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

}  // namespace
