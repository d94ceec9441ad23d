// Synthesised sound effects and the background music loop. Every tone is a
// short sine pushed to the device queue; with no device every call is a no-op.
#include "brax.h"

#include <cmath>
#include <cstdlib>

static SDL_AudioDeviceID g_dev = 0;
static int g_audio_ok = 0;
static int g_audio_sub = 0;  // 1 while we hold a reference on the audio subsystem
static float g_music_t = 0.0f;
static int g_music_step = 0;

static const float g_bass[8] = {110.0f, 0.0f, 146.8f, 0.0f, 130.8f, 0.0f, 98.0f, 0.0f};
static const float g_mel[8] = {0.0f, 329.6f, 0.0f, 392.0f, 0.0f, 293.7f, 0.0f, 261.6f};

enum ToneKind { TONE_FADE = 0, TONE_OCTAVE = 1, TONE_DECAY = 2 };

struct SfxRow {
    float freq;
    float dur;
    float vol;
    int kind;
};

static const SfxRow SFX_TABLE[6] = {
    {440.0f, 0.08f, 0.25f, TONE_FADE},    // SFX_ORDER
    {220.0f, 0.06f, 0.3f, TONE_OCTAVE},   // SFX_SHOT
    {90.0f, 0.35f, 0.45f, TONE_DECAY},    // SFX_EXPLOSION
    {660.0f, 0.1f, 0.3f, TONE_FADE},      // SFX_CONFIRM
    {880.0f, 0.05f, 0.25f, TONE_FADE},    // SFX_SELECT
    {140.0f, 0.12f, 0.35f, TONE_OCTAVE},  // SFX_REFUSED
};

// An effect is dropped rather than queued once this much audio is already
// waiting (0.15 s of 22050 two-byte samples a second), so what is heard stays
// in time with the battle. Music notes are never dropped: the loop keeps its beat.
static const Uint32 EFFECT_WAIT_BYTES = 6615;

int audio_synth(float freq, float dur, float vol, int kind, int16_t* out, int cap) {
    int n = (int)(22050.0f * dur);
    if (n <= 0) return 0;
    if (!out) return n;
    const float a = 6.28318f * freq;
    const int m = n < cap ? n : cap;
    for (int i = 0; i < m; i++) {
        const float t = (float)i / 22050.0f;
        float v;
        if (kind == TONE_FADE) {
            const float s = sinf(a * t);
            v = (s * vol * 32767.0f) * (1.0f - t / dur);
        } else if (kind == TONE_OCTAVE) {
            const float s = sinf(a * t) + 0.3f * sinf(2.0f * a * t);
            v = s * vol * 32767.0f;
        } else {
            const float s = sinf(a * t) * (1.0f - t / dur);
            v = s * vol * 32767.0f;
        }
        out[i] = (int16_t)(int)v;
    }
    for (int i = m; i < cap && i < n; i++) out[i] = 0;
    return n;
}

static void queue_tone(float freq, float dur, float vol, int kind, bool effect) {
    if (g_audio_ok != 1) return;
    if (effect && SDL_GetQueuedAudioSize(g_dev) >= EFFECT_WAIT_BYTES) return;
    const int n = audio_synth(freq, dur, vol, kind, nullptr, 0);
    if (n <= 0) return;
    int16_t* buf = (int16_t*)calloc((size_t)n, sizeof(int16_t));
    if (!buf) return;  // no memory: this tone is skipped
    audio_synth(freq, dur, vol, kind, buf, n);
    SDL_QueueAudio(g_dev, buf, (Uint32)n * 2u);
    free(buf);
}

int audio_init() {
    if (g_audio_ok == 1) return 1;
    // The audio subsystem is started here on its own, so a machine without
    // sound still gets a window and simply plays silent.
    if (!g_audio_sub) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
        g_audio_sub = 1;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 22050;
    want.format = AUDIO_S16LSB;
    want.channels = 1;
    want.samples = 1024;
    want.callback = nullptr;
    SDL_AudioSpec have;
    SDL_zero(have);
    g_dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_dev == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_audio_sub = 0;
        return 0;
    }
    g_audio_ok = 1;
    SDL_PauseAudioDevice(g_dev, 0);
    return 1;
}

void audio_shutdown() {
    if (g_dev != 0) SDL_CloseAudioDevice(g_dev);
    g_dev = 0;
    g_audio_ok = 0;
    if (g_audio_sub) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_audio_sub = 0;
    }
}

void audio_sfx(int id) {
    if (g_audio_ok != 1) return;
    if (id < 0 || id > 5) return;
    const SfxRow& r = SFX_TABLE[id];
    queue_tone(r.freq, r.dur, r.vol, r.kind, true);
}

void audio_music_tick(float dt) {
    if (g_audio_ok != 1) return;
    g_music_t += dt;
    if (g_music_t < 0.4f) return;
    g_music_t -= 0.4f;
    const int k = g_music_step % 8;
    if (k % 2 == 0)
        queue_tone(g_bass[k], 0.38f, 0.1f, TONE_DECAY, false);
    else
        queue_tone(g_mel[k], 0.22f, 0.045f, TONE_FADE, false);
    g_music_step += 1;
}

void audio_music_start() {}
void audio_music_stop() {}
