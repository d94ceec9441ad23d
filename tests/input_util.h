// Events handed to input_handle as SDL delivers them; fields not named stay zero.
#pragma once

#include "brax.h"

inline void send_key(Game* g, Uint32 type, SDL_Keycode sym, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN,
                     Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    input_handle(g, &e);
}

// A motion event carries only the position; button events the button as well.
inline void send_mouse(Game* g, Uint32 type, int button, int x, int y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = (Uint8)button;
        e.button.x = x;
        e.button.y = y;
    }
    input_handle(g, &e);
}
