// The live window: one thread owns every SDL call; a refresh only raises a flag it polls.
#include "sim/display_window.h"
#include <SDL.h>
#include <atomic>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include "sim/display_panel.h"

namespace {
// Shows one panel in a window run by a detached thread, which creates the SDL objects and then
// loops: take events, redraw if asked, sleep 15 ms. The panel is stored in shown before the thread
// starts, and the starter waits on started for the outcome. After that, requests reach the thread
// only through redraw_wanted, so several between two passes give one redraw.
sim_display_panel *shown;
std::atomic<bool> redraw_wanted;
std::atomic<int> started;  // 0 pending, 1 open, -1 failed

int scale_for(const sim_display_panel *panel) {
    int longest = panel->width > panel->height ? panel->width : panel->height;
    // Whole-number scale that brings the longer side near 720, kept within 1 to 6. A 240x320 panel
    // gets 720 / 320 = 2; a longest side of 64 gives 11, cut to 6; one of 800 gives 0, raised to
    // 1.
    int scale = 720 / (longest > 0 ? longest : 1);
    return scale < 1 ? 1 : scale > 6 ? 6 : scale;
}

void *window_thread(void *) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "korvane-sim: --display-window: %s\n", SDL_GetError());
        started = -1;
        return nullptr;
    }
    int scale = scale_for(shown);
    SDL_Window *window = SDL_CreateWindow(shown->name, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          shown->width * scale, shown->height * scale, 0);
    SDL_Renderer *renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture *texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24,
                                                                   SDL_TEXTUREACCESS_STREAMING, shown->width,
                                                                   shown->height)
                                               : nullptr;
    // Each creation step yields null when the one before it failed, so this one test covers
    // window, renderer and texture.
    if (texture == nullptr) {
        fprintf(stderr, "korvane-sim: --display-window: %s\n", SDL_GetError());
        started = -1;
        return nullptr;
    }
    started = 1;
    uint8_t *rgb = (uint8_t *)malloc((size_t)shown->width * shown->height * 3);
    // Draws the first picture at once, without waiting for a refresh.
    redraw_wanted = true;
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            // Closing the window leaves the board running, as unplugging a screen would.
            if (event.type == SDL_QUIT) {
                SDL_DestroyWindow(window);
                free(rgb);
                return nullptr;
            }
        }
        // The flag is cleared before the glass is read. A refresh that completes during the
        // drawing sets it again and gets its own pass; clearing it afterwards would lose that
        // request.
        if (redraw_wanted.exchange(false) && rgb != nullptr) {
            pthread_mutex_lock(&shown->lock);
            shown->glass(rgb);
            pthread_mutex_unlock(&shown->lock);
            SDL_UpdateTexture(texture, nullptr, rgb, shown->width * 3);
            SDL_RenderClear(renderer);
            // The texture has the panel's own size; this copy stretches it over the scaled window.
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        }
        SDL_Delay(15);
    }
}
}  // namespace

bool sim_display_window_start(sim_display_panel *panel) {
    shown = panel;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, window_thread, nullptr) != 0) {
        return false;
    }
    pthread_detach(thread);
    while (started == 0) {
        usleep(5000);
    }
    return started == 1;
}

void sim_display_window_redraw(void) {
    redraw_wanted = true;
}
