// Scripts that play each mini-game from its start to the name entry of a
// new high score: the game is lost (or, for the territory game, ended) with
// points, in a fresh home, the same way every time (a scripted run is
// played in virtual time). Each returns the script and sets `*frame` to a
// frame where the name entry is up.
#pragma once

#include <string>

namespace name_entry {

inline std::string At(int frame) { return "at " + std::to_string(frame) + "\n"; }

// The paddle game's field row of the paddle.
constexpr int kCaromixPaddleY = 600;

// The paddle game: the intro tapped away, then New game once the menu has
// dropped in; the game runs from `*frame` on.
inline std::string CaromixNewGame(int* frame) {
  *frame = 100;
  return At(10) + "tap 240 320\n" + At(60) + "tap 240 216\n";
}

// The paddle game from `*frame` on, every life: the stylus is lifted where
// the paddle is (the ball leaves it straight up) and put down at the other
// side, so that the paddle is gone when the ball comes back. Enough rounds
// to lose every life; the game then shows the name entry, where further pen
// events at the bottom do nothing.
inline std::string CaromixLoseEveryLife(int* frame) {
  const std::string y = std::to_string(kCaromixPaddleY);
  std::string s;
  int f = *frame;
  s += At(f) + "down 240 " + y + "\n";
  bool left = false;
  for (int round = 0; round < 14; ++round, f += 160, left = !left) {
    const int here = left ? 20 : 460, there = left ? 460 : 20;
    s += At(f) + "move " + std::to_string(here) + " " + y + "\n";
    s += At(f + 40) + "up " + std::to_string(here) + " " + y + "\n";
    s += At(f + 42) + "down " + std::to_string(there) + " " + y + "\n";
  }
  s += At(f) + "up 20 " + y + "\n";
  *frame = f + 60;
  return s;
}

inline std::string Caromix(int* frame) {
  std::string s = CaromixNewGame(frame);
  return s + CaromixLoseEveryLife(frame);
}

// The territory game: the intro is tapped away, a new game starts (its
// level banner shows for 45 frames); four times the cutter cuts up from the
// start point and turns a small loop back across its own trail, then one
// cut across the wood scores, and a last loop ends the game with a score.
inline std::string Tessel(int* frame) {
  std::string s = At(10) + "tap 240 320\n" + At(60) + "tap 240 166\n";
  int f = 120;
  for (int i = 0; i < 4; ++i, f += 180)
    s += At(f) + "key up\n" + At(f + 15) + "key left\nwait 4\nkey down\nwait 4\nkey right\n";
  s += At(f) + "key up\n" + At(f + 210) + "key left\n" + At(f + 225) + "key down\n" + At(f + 240) +
       "key right\nwait 4\nkey up\nwait 4\nkey left\n";
  *frame = f + 400;
  return s;
}

// The bubble game: the intro tapped away, new game, start (classic, easy);
// the crossbow fires straight up every 40 frames, so that the bubbles grow
// down in one column, bursting now and then, until the 26th shot's column
// reaches the rope.
inline std::string Orbello(int* frame) {
  std::string s = At(10) + "tap 240 320\n" + At(50) + "tap 240 222\n" + At(90) + "tap 240 222\n";
  int f = 140;
  for (int shot = 0; shot < 26; ++shot, f += 40) s += At(f) + "key start\n";
  *frame = f + 150;
  return s;
}

}  // namespace name_entry
