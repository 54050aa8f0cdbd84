# The territory game's menus, sounds and its catalogue entry in the island
# (included by data/CMakeLists.txt). Captions are drawn into the art by
# zeph_art --text with DejaVu Sans Bold.
set(TESSEL_FONT ${FONT_DIR}/DejaVuSans-Bold.ttf)

# --- tessel_gui: menu backdrop, boards, ropes, buttons ------------------------------
zeph_data_gen(tessel_gui menuback.ebm zeph_art menuback -o @OUT@)
zeph_data_gen(tessel_gui intro.ebm zeph_art menuback --text "Tessel II" --font ${TESSEL_FONT} --text-size 64
              --text-color F0D49A -o @OUT@)
zeph_data_gen(tessel_gui footer.ebm zeph_art board --state faint --size 400x40 -o @OUT@ --alpha @WORK@/footer_a.ebm)
zeph_data_gen(tessel_gui rope.ebm zeph_art rope --size 12x460 -o @OUT@ --alpha @WORK@/rope_a.ebm)
# Heading boards, one per window title.
foreach(t "main;Tessel II" "cont;Welcome back" "options;Options" "hs;High scores" "instr;Instructions"
          "ingame;Paused" "addhs;New record!" "lose;Game over")
  list(GET t 0 name)
  list(GET t 1 title)
  zeph_data_gen(tessel_gui head_${name}.ebm zeph_art board --size 360x80 --text "${title}" --font ${TESSEL_FONT}
                --text-size 30 -o @OUT@ --alpha @WORK@/head_${name}_a.ebm)
endforeach()
zeph_data_gen(tessel_gui youwin.ebm zeph_art board --size 360x200 --text "All levels done!" --font ${TESSEL_FONT}
              --text-size 28 -o @OUT@ --alpha @WORK@/youwin_a.ebm)
zeph_data_gen(tessel_gui scrollback.ebm zeph_art board --size 400x330 -o @OUT@ --alpha @WORK@/scrollback_a.ebm)
zeph_data_gen(tessel_gui scrollpart.ebm zeph_art board --state faint --size 400x110 -o @OUT@
              --alpha @WORK@/scrollpart_a.ebm)
# Buttons: an appearing strip that fades in, the released and the pressed look.
foreach(b "newgame;New game;240x52" "options;Options;240x52" "highscores;High scores;240x52"
          "instructions;Instructions;240x52" "exit;Exit;240x52" "continue;Continue;240x52"
          "mainmenu;Main menu;240x52" "sound;Sound;240x52" "music;Music;240x52" "back;Back;240x52"
          "playagain;Play again;240x52" "ok;OK;240x52" "next;Next;240x52" "up;Up;120x44" "down;Down;120x44"
          "close;X;44x44")
  list(GET b 0 name)
  list(GET b 1 caption)
  list(GET b 2 size)
  zeph_data_gen(tessel_gui btn_${name}_app.ebm zeph_art plank --size ${size} --frames 4 --text "${caption}"
                --font ${TESSEL_FONT} --text-size 22 -o @OUT@ --alpha @WORK@/btn_${name}_app_a.ebm)
  foreach(state released pressed)
    zeph_data_gen(tessel_gui btn_${name}_${state}.ebm zeph_art plank --state ${state} --size ${size}
                  --text "${caption}" --font ${TESSEL_FONT} --text-size 22 -o @OUT@
                  --alpha @WORK@/btn_${name}_${state}_a.ebm)
  endforeach()
endforeach()
# Plain plates (decoration buttons), dark so that white text reads on them:
# under the sliders and the name, behind a score.
foreach(p "plate;240x52;pressed" "scoreplate;360x44;pressed")
  list(GET p 0 name)
  list(GET p 1 size)
  list(GET p 2 state)
  zeph_data_gen(tessel_gui ${name}_app.ebm zeph_art plank --state ${state} --size ${size} --frames 4 -o @OUT@
                --alpha @WORK@/${name}_app_a.ebm)
  zeph_data_gen(tessel_gui ${name}.ebm zeph_art plank --state ${state} --size ${size} -o @OUT@
                --alpha @WORK@/${name}_a.ebm)
endforeach()
foreach(state track sound music)
  zeph_data_gen(tessel_gui volume_${state}.ebm zeph_art volume --state ${state} -o @OUT@)
endforeach()
# The on-screen keyboard, the message boxes and the loading bar: the island's
# own pictures, in this package too.
zeph_data_gen(tessel_gui keyboard.ebm zeph_ebm ${CMAKE_CURRENT_SOURCE_DIR}/gui/keyboard.png -o @OUT@ --frames 2)
zeph_data_gen(tessel_gui msgpanel.ebm zeph_art panel -o @OUT@ --alpha @WORK@/msgpanel_a.ebm)
foreach(kind ok cancel)
  foreach(state released pressed)
    zeph_data_gen(tessel_gui msgbox_${kind}_${state}.ebm zeph_ebm
                  ${CMAKE_CURRENT_SOURCE_DIR}/gui/msgbox_${kind}_${state}.png -o @OUT@
                  --alpha @WORK@/msgbox_${kind}_${state}_a.ebm)
  endforeach()
endforeach()
foreach(part track bar)
  zeph_data_gen(tessel_gui loading_${part}.ebm zeph_ebm ${CMAKE_CURRENT_SOURCE_DIR}/gui/loading_${part}.png
                -o @OUT@)
endforeach()
zeph_data_gen(tessel_gui font_text.ebm zeph_font --font ${FONT_DIR}/DejaVuSans.ttf --size 17 --chars @EN
              -o @OUT@ --alpha @WORK@/font_text_a.ebm)

# --- tessel_sound: the menus' and game's sounds and music ---------------------------
foreach(effect click tick win lose)
  zeph_data_gen(tessel_sound ${effect}.wav zeph_sound ${effect} -o @OUT@)
endforeach()
foreach(song menu game)
  zeph_data_gen(tessel_sound ${song}.mod zeph_module @SRC@/${song}.song -o @OUT@)
endforeach()

# --- tessel_addon: the island's catalogue entry (an addon package of the island) ---
# Its picture in the earn window is drawn with the window's (gui_menus.cmake).
