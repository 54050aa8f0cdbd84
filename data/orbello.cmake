# The bubble game's data (orbello): generated bubbles, scenery, drops and
# board, its sounds and music, and its sound and gui packages. Included by data/CMakeLists.txt.

foreach(c red orange yellow green cyan blue purple pink)
  zeph_data_gen(orbello_gui bub_${c}.ebm zeph_art bubble --state ${c} -o @OUT@ --alpha @WORK@/bub_${c}_a.ebm)
  zeph_data_gen(orbello_gui bub_pointer_${c}.ebm zeph_art bubble --state pointer-${c} -o @OUT@
                --alpha @WORK@/bub_pointer_${c}_a.ebm)
  zeph_data_gen(orbello_gui bub_dead_${c}.ebm zeph_art bubble --state dead-${c} --frames 6 -o @OUT@
                --alpha @WORK@/bub_dead_${c}_a.ebm)
endforeach()
foreach(s bomb multi)
  zeph_data_gen(orbello_gui bub_${s}.ebm zeph_art bubble --state ${s} -o @OUT@ --alpha @WORK@/bub_${s}_a.ebm)
endforeach()
zeph_data_gen(orbello_gui background.ebm zeph_art scene --state background -o @OUT@)
foreach(s "tree;40x360" "branches;480x48" "limb;48x40" "rope;336x6")
  list(GET s 0 name)
  list(GET s 1 size)
  zeph_data_gen(orbello_gui ${name}.ebm zeph_art scene --state ${name} --size ${size} -o @OUT@
                --alpha @WORK@/${name}_a.ebm)
endforeach()
zeph_data_gen(orbello_gui particle.ebm zeph_art drop --state particle -o @OUT@ --alpha @WORK@/particle_a.ebm)
zeph_data_gen(orbello_gui wave.ebm zeph_art drop --state wave --size 16x6 -o @OUT@ --alpha @WORK@/wave_a.ebm)
# The board: washes, water, plank, peg, crossbow, water wheel, score box and
# digit strip, trace bubbles.
foreach(s "backwash;480x80;1" "frontwash;480x12;1" "water;480x48;4" "board;208x28;1" "peg;8x36;1"
          "crossbow;64x80;6" "wheel;48x48;4" "wheelbox;120x36;1" "digits;20x280;1" "trace-small;10x10;1"
          "trace-big;32x32;1" "menu;52x34;1" "menu-pressed;52x34;1")
  list(GET s 0 name)
  list(GET s 1 size)
  list(GET s 2 frames)
  zeph_data_gen(orbello_gui ${name}.ebm zeph_art bubble-board --state ${name} --size ${size} --frames ${frames}
                -o @OUT@ --alpha @WORK@/${name}_a.ebm)
endforeach()

# The menus' art (buttons, signs, bars, font, keyboard, help, intro).
include(orbello_menus.cmake)

# The island's catalogue picture of the game is drawn with the earn window's
# (gui_menus.cmake).

foreach(effect pop tick chime knock whoosh coin bounce boom crack click lose win laser_low)
  zeph_data_gen(orbello_sound ${effect}.wav zeph_sound ${effect} -o @OUT@)
endforeach()
foreach(song game menu)
  zeph_data_gen(orbello_sound ${song}.mod zeph_module @SRC@/${song}.song -o @OUT@)
endforeach()

set(orbello_stores orbello_sound orbello_gui)
foreach(store ${orbello_stores})
  zeph_data_package(${store} ${store}.pak)
endforeach()
# The catalogue entry goes to the island (main program key).
zeph_data_package(orbello_addon orbello_addon.pak)
list(APPEND zephyrholms_addons orbello_addon)
