# The main menu's pages and the earn window (gui/menus.ini, ids 1050xx to
# 1052xx), the goods' buttons and headings of the games page and the earn
# window (gameres 6901xx), and the mini-games' entries in the earn window
# (the addon packages' pictures). Scripts in gui/art, drawn by zeph_panel.
set(MENU_ART ${CMAKE_CURRENT_SOURCE_DIR}/gui/art)
set(MENU_BLUE_REL -D TOP=3D7CC9 -D BOTTOM=1F4E8C -D EDGE=0F2A4D)
set(MENU_BLUE_PRES -D TOP=1F4E8C -D BOTTOM=163A6A -D EDGE=0F2A4D)
set(MENU_GOLD -D TOP=F2C94C -D BOTTOM=B8862A -D EDGE=6B4A10)

# The tabs picture of each page (its own tab raised) and a tab held down.
foreach(tab "island;4;62;Island" "games;126;184;Games" "menu;248;306;Menu")
  list(GET tab 0 page)
  list(GET tab 1 left)
  list(GET tab 2 centre)
  list(GET tab 3 label)
  zeph_data_gen(gui menu_tabs_${page}.ebm zeph_panel ${MENU_ART}/menu_tabs.txt ${PANEL_FONTS} -D AX=${left}
                -D ACX=${centre} "-D" "ALABEL=${label}" -o @OUT@ --alpha @WORK@/menu_tabs_${page}_a.ebm)
  zeph_data_gen(gui menu_tab_${page}_pres.ebm zeph_panel ${MENU_ART}/menu_tab_pressed.txt ${PANEL_FONTS}
                "-D" "LABEL=${label}" -o @OUT@ --alpha @WORK@/menu_tab_${page}_pres_a.ebm)
endforeach()
zeph_data_gen(gui menu_back.ebm zeph_panel ${MENU_ART}/menu_back.txt ${PANEL_FONTS} -o @OUT@)
foreach(side "left;6;14" "right;14;6")
  list(GET side 0 name)
  list(GET side 1 tip)
  list(GET side 2 ends)
  zeph_data_gen(gui menu_${name}_rel.ebm zeph_panel ${MENU_ART}/menu_arrow.txt ${PANEL_FONTS} ${MENU_BLUE_REL}
                -D TX=${tip} -D AX=${ends} -o @OUT@ --alpha @WORK@/menu_${name}_rel_a.ebm)
  zeph_data_gen(gui menu_${name}_pres.ebm zeph_panel ${MENU_ART}/menu_arrow.txt ${PANEL_FONTS} ${MENU_BLUE_PRES}
                -D TX=${tip} -D AX=${ends} -o @OUT@ --alpha @WORK@/menu_${name}_pres_a.ebm)
endforeach()
# The strips' bars: a track as wide as each strip (the thumb is the common one).
zeph_data_gen(gui menu_track_s.ebm zeph_art progress --state back --size 258x8 -o @OUT@)
zeph_data_gen(gui menu_track_l.ebm zeph_art progress --state back --size 312x8 -o @OUT@)
zeph_data_gen(gui menu_shadow.ebm zeph_panel ${MENU_ART}/menu_shadow.txt ${PANEL_FONTS} -o @OUT@
              --alpha @WORK@/menu_shadow_a.ebm)

# A strip's labelled button in three looks: released and pressed in blue,
# disabled (its window is open, or the active sub-tab) in gold.
# zeph_menu_button(<name> <width> <height> <label size> <label>)
function(zeph_menu_button name w h size label)
  math(EXPR iw "${w} - 2")
  math(EXPR ih "${h} - 2")
  math(EXPR gw "${w} - 12")
  math(EXPR cx "${w} / 2")
  math(EXPR by "(${h} + ${size}) / 2 - 2")
  math(EXPR by_pressed "${by} + 1")
  set(common -D W=${w} -D H=${h} -D IW=${iw} -D IH=${ih} -D GW=${gw} -D CX=${cx} -D SIZE=${size} "-D" "LABEL=${label}")
  foreach(look "rel;${by}" "pres;${by_pressed}" "dis;${by}")
    list(GET look 0 state)
    list(GET look 1 baseline)
    if(state STREQUAL "rel")
      set(colours ${MENU_BLUE_REL})
    elseif(state STREQUAL "pres")
      set(colours ${MENU_BLUE_PRES})
    else()
      set(colours ${MENU_GOLD})
    endif()
    zeph_data_gen(gui ${name}_${state}.ebm zeph_panel ${MENU_ART}/button.txt ${PANEL_FONTS} ${common}
                  -D BY=${baseline} ${colours} -o @OUT@ --alpha @WORK@/${name}_${state}_a.ebm)
  endforeach()
endfunction()
zeph_menu_button(subtab_build 56 34 14 "Build")
zeph_menu_button(subtab_land 56 34 14 "Land")
zeph_menu_button(menu_repall 92 72 14 "Repair all")
zeph_menu_button(cmd_new 104 72 15 "New game")
zeph_menu_button(cmd_intro 104 72 15 "Intro")
zeph_menu_button(cmd_help 104 72 15 "Help")
zeph_menu_button(cmd_about 104 72 15 "About")
zeph_menu_button(cmd_options 104 72 15 "Options")
zeph_menu_button(cmd_exit 104 72 15 "Exit")
zeph_menu_button(cmd_exchange 104 72 15 "Exchange")

# The earn window: background, separator, the held looks of its zones.
zeph_data_gen(gui earn_bg.ebm zeph_panel ${MENU_ART}/earn_bg.txt ${PANEL_FONTS} -o @OUT@)
zeph_data_gen(gui earn_sep.ebm zeph_panel ${MENU_ART}/earn_sep.txt ${PANEL_FONTS} -o @OUT@)
zeph_data_gen(gui earn_info_pres.ebm zeph_panel ${MENU_ART}/earn_zone.txt ${PANEL_FONTS} -D W=260 -D H=96 -D IW=258
              -D IH=94 -D GLOW=FFFFFF/0.0 -o @OUT@)
zeph_data_gen(gui earn_play_pres.ebm zeph_panel ${MENU_ART}/earn_zone.txt ${PANEL_FONTS} -D W=140 -D H=96 -D IW=138
              -D IH=94 -D GLOW=FFE27A/0.0 -o @OUT@)

# The goods the games earn: their buttons on the games page (released,
# pressed, disabled) and their headings in the earn window.
foreach(good "wood;C08850;6B4220;Wood" "brick;D0603C;8E3420;Brick" "water;7CC8F0;1F6FB2;Water")
  list(GET good 0 name)
  list(GET good 1 coin)
  list(GET good 2 coin2)
  list(GET good 3 label)
  set(colours -D COIN=${coin} -D COIN2=${coin2} "-D" "LABEL=${label}")
  zeph_data_gen(gameres earnbtn_${name}_rel.ebm zeph_panel ${MENU_ART}/menu_good.txt ${PANEL_FONTS} ${colours}
                ${MENU_BLUE_REL} -o @OUT@)
  zeph_data_gen(gameres earnbtn_${name}_pres.ebm zeph_panel ${MENU_ART}/menu_good.txt ${PANEL_FONTS} ${colours}
                ${MENU_BLUE_PRES} -o @OUT@)
  zeph_data_gen(gameres earnbtn_${name}_dis.ebm zeph_panel ${MENU_ART}/menu_good.txt ${PANEL_FONTS} ${colours}
                ${MENU_GOLD} -o @OUT@)
  zeph_data_gen(gameres earnhead_${name}.ebm zeph_panel ${MENU_ART}/earn_head.txt ${PANEL_FONTS} -D COIN=${coin}
                -D COIN2=${coin2} "-D" "LABEL=Earn ${label}" -o @OUT@)
endforeach()

# The mini-games' entries: the game and what it pays on the left (the
# more-info zone), Play on the right (the play zone); 400 x 96 each.
foreach(entry "tessel_addon;earn.ebm;Tessel II;Earns wood for the island;2E6B3A;1C4424"
              "caromix_addon;earn_picture.ebm;Caromix;Earns bricks for the island;8C3A24;5A2214"
              "orbello_addon;earn.ebm;Orbello;Earns water for the island;1F5E8C;123C5E")
  list(GET entry 0 store)
  list(GET entry 1 file)
  list(GET entry 2 title)
  list(GET entry 3 pays)
  list(GET entry 4 top)
  list(GET entry 5 bottom)
  string(REPLACE ".ebm" "_a.ebm" alpha ${file})
  zeph_data_gen(${store} ${file} zeph_panel ${MENU_ART}/earn_entry.txt ${PANEL_FONTS} "-D" "TITLE=${title}"
                "-D" "PAYS=${pays}" -D TOP=${top} -D BOTTOM=${bottom} -o @OUT@ --alpha @WORK@/${alpha})
endforeach()
