# The paddle game's data (caromix): generated art, sounds and music, and its
# two packages. Included by data/CMakeLists.txt.

# --- caromix_gui: sprites, playing fields, the panel font --------------------
zeph_data_gen(caromix_gui font_panel.ebm zeph_font --font ${FONT_DIR}/DejaVuSans-Bold.ttf --size 18 --chars @EN
              -o @OUT@ --alpha @WORK@/font_panel_a.ebm)
foreach(i 1 2 3 4 5)
  zeph_data_gen(caromix_gui field${i}.ebm zeph_art field --state ${i} -o @OUT@)
endforeach()
foreach(b blue1 blue2 corner1 corner2 dots1 dots2 dots3 gold1 gold2 gray1 gray2 green lblue1 lblue2
          magenta1 magenta2 red undead yellow1 yellow2)
  zeph_data_gen(caromix_gui brick_${b}.ebm zeph_art brick --state ${b} -o @OUT@)
endforeach()
# The explosive brick glows: a 4-frame strip.
zeph_data_gen(caromix_gui brick_fire.ebm zeph_art brick --state fire --frames 4 -o @OUT@)
foreach(b "ball;14" "ball_small;10" "ball_big;20")
  list(GET b 0 name)
  list(GET b 1 px)
  zeph_data_gen(caromix_gui ${name}.ebm zeph_art ball --size ${px}x${px} -o @OUT@ --alpha @WORK@/${name}_a.ebm)
endforeach()
zeph_data_gen(caromix_gui paddle_middle.ebm zeph_art paddle --state middle --size 10x30 -o @OUT@
              --alpha @WORK@/paddle_middle_a.ebm)
foreach(p left right gunleft gunright)
  zeph_data_gen(caromix_gui paddle_${p}.ebm zeph_art paddle --state ${p} -o @OUT@ --alpha @WORK@/paddle_${p}_a.ebm)
endforeach()
foreach(it 8balls death expandexplosive expandpaddle extralife fallingbricks fastball fireball grabpaddle
           megaball nextlevel setoffexplosive shootingpaddle shrinkpaddle slowball smallball splitball
           throughbrick zapbricks)
  zeph_data_gen(caromix_gui item_${it}.ebm zeph_art item --state ${it} -o @OUT@ --alpha @WORK@/item_${it}_a.ebm)
endforeach()
zeph_data_gen(caromix_gui rocket.ebm zeph_art rocket -o @OUT@ --alpha @WORK@/rocket_a.ebm)
zeph_data_gen(caromix_gui burst.ebm zeph_art burst --frames 6 -o @OUT@ --alpha @WORK@/burst_a.ebm)

# The menus' art (written by caromix_gui/make_menus.py).
include(caromix_menus.cmake)

# --- caromix_addon: its entry's picture in the island's earn window is drawn with
# the window's (gui_menus.cmake).

# --- caromix_sound: effects and music ------------------------------------------
foreach(effect powerdown crack lifelost boom powerup knock bounce bounce_high laser laser_low launch
               click lose win)
  zeph_data_gen(caromix_sound ${effect}.wav zeph_sound ${effect} -o @OUT@)
endforeach()
foreach(song game menu)
  zeph_data_gen(caromix_sound ${song}.mod zeph_module @SRC@/${song}.song -o @OUT@)
endforeach()

# --- packages, in priority order ------------------------------------------------
set(caromix_stores caromix_sound caromix_gui)
foreach(store ${caromix_stores})
  zeph_data_package(${store} ${store}.pak)
endforeach()
