# The building dialogs' art (building window, building status, repair,
# repair-all): gui ids 102000..102999, drawn by zeph_panel from the bw_*
# scripts in gui/art. Included by data/CMakeLists.txt.

set(BW_BLUE_REL -D TOP=3D7CC9 -D BOTTOM=1F4E8C -D EDGE=0F2A4D)
set(BW_BLUE_PRES -D TOP=1F4E8C -D BOTTOM=163A6A -D EDGE=0F2A4D)
set(BW_RED_REL -D TOP=D9654F -D BOTTOM=8C2A1F -D EDGE=4D120A)
set(BW_RED_PRES -D TOP=8C2A1F -D BOTTOM=6A1C14 -D EDGE=4D120A)
set(BW_GREEN_REL -D TOP=6CC46A -D BOTTOM=2E7D32 -D EDGE=1B4A1D)
set(BW_GREEN_PRES -D TOP=2E7D32 -D BOTTOM=1F5A22 -D EDGE=1B4A1D)
set(BW_GREY -D TOP=8A939C -D BOTTOM=5C646C -D EDGE=3A4046)
set(BW_GOLD -D TOP=F2C14E -D BOTTOM=C8861E -D EDGE=6A4A10)
set(BW_DIM -D TOP=2F4F73 -D BOTTOM=1E3550 -D EDGE=0F1E33)

# bw_button(<name> <width> <height> <label size> <kind> <label>): the
# released, pressed and disabled looks (each with its alpha image) of a
# labelled button. Kind blue, red or green: disabled is grey. Kind tab: the
# closed tab released (dim), pressed (blue), and the open tab as the
# disabled look (gold).
function(bw_button name w h size kind label)
  math(EXPR iw "${w} - 2")
  math(EXPR ih "${h} - 2")
  math(EXPR gw "${w} - 12")
  math(EXPR cx "${w} / 2")
  math(EXPR by "(${h} + ${size}) / 2 - 2")
  math(EXPR by_pressed "${by} + 1")
  if(kind STREQUAL "red")
    set(rel ${BW_RED_REL})
    set(pres ${BW_RED_PRES})
    set(dis ${BW_GREY})
  elseif(kind STREQUAL "green")
    set(rel ${BW_GREEN_REL})
    set(pres ${BW_GREEN_PRES})
    set(dis ${BW_GREY})
  elseif(kind STREQUAL "tab")
    set(rel ${BW_DIM})
    set(pres ${BW_BLUE_PRES})
    set(dis ${BW_GOLD})
  else()
    set(rel ${BW_BLUE_REL})
    set(pres ${BW_BLUE_PRES})
    set(dis ${BW_GREY})
  endif()
  set(common -D W=${w} -D H=${h} -D IW=${iw} -D IH=${ih} -D GW=${gw} -D CX=${cx} -D SIZE=${size} "-D" "LABEL=${label}")
  foreach(state rel pres dis)
    set(baseline ${by})
    if(state STREQUAL "pres")
      set(baseline ${by_pressed})
    endif()
    zeph_data_gen(gui ${name}_${state}.ebm zeph_panel @SRC@/art/button.txt ${PANEL_FONTS} ${common}
                  -D BY=${baseline} ${${state}} -o @OUT@ --alpha @WORK@/${name}_${state}_a.ebm)
  endforeach()
endfunction()

# Backgrounds and pictures.
zeph_data_gen(gui bw_build_bg.ebm zeph_panel @SRC@/art/bw_build_bg.txt ${PANEL_FONTS} -o @OUT@)
zeph_data_gen(gui bw_repair_bg.ebm zeph_panel @SRC@/art/bw_dialog_bg.txt ${PANEL_FONTS}
              "-D" "TITLE=Building" "-D" "BAR=Energy" -o @OUT@)
zeph_data_gen(gui bw_stat_bg.ebm zeph_panel @SRC@/art/bw_dialog_bg.txt ${PANEL_FONTS}
              "-D" "TITLE=Building works" "-D" "BAR=Progress" -o @OUT@)
zeph_data_gen(gui bw_repall_bg.ebm zeph_panel @SRC@/art/bw_repall_bg.txt ${PANEL_FONTS} -o @OUT@)
foreach(track energy_back rate_back)
  zeph_data_gen(gui bw_${track}.ebm zeph_panel @SRC@/art/bw_track.txt ${PANEL_FONTS} -o @OUT@)
endforeach()
zeph_data_gen(gui bw_energy_img.ebm zeph_panel @SRC@/art/bw_energy.txt ${PANEL_FONTS} -o @OUT@)
zeph_data_gen(gui bw_rate_img.ebm zeph_panel @SRC@/art/bw_rate.txt ${PANEL_FONTS} -o @OUT@)
zeph_data_gen(gui bw_knob_rel.ebm zeph_panel @SRC@/art/bw_knob.txt ${PANEL_FONTS} -D TOP=F2C14E -D BOTTOM=C8861E
              -o @OUT@)
zeph_data_gen(gui bw_knob_pres.ebm zeph_panel @SRC@/art/bw_knob.txt ${PANEL_FONTS} -D TOP=FFE39A -D BOTTOM=F2C14E
              -o @OUT@)
zeph_data_gen(gui bw_tip.ebm zeph_panel @SRC@/art/bw_tip.txt ${PANEL_FONTS} -o @OUT@ --alpha @WORK@/bw_tip_a.ebm)
zeph_data_gen(gui bw_icon.ebm zeph_panel @SRC@/art/bw_icon.txt ${PANEL_FONTS} -o @OUT@)
zeph_data_gen(gui bw_get_res.ebm zeph_panel @SRC@/art/bw_get_res.txt ${PANEL_FONTS} -o @OUT@)
zeph_data_gen(gui bw_tab_mark.ebm zeph_panel @SRC@/art/bw_tab_mark.txt ${PANEL_FONTS} -D W=120 -o @OUT@)
zeph_data_gen(gui bw_tab_mark_s.ebm zeph_panel @SRC@/art/bw_tab_mark.txt ${PANEL_FONTS} -D W=80 -o @OUT@)

# Buttons.
bw_button(bw_tab_info 120 30 15 tab "Info")
bw_button(bw_tab_repair 120 30 15 tab "Repair")
bw_button(bw_tab_destroy 120 30 15 tab "Destroy")
bw_button(bw_tab_progress 120 30 15 tab "Progress")
bw_button(bw_tab_repairs 120 30 15 tab "Repairs")
bw_button(bw_tab_help 120 30 15 tab "Help")
bw_button(bw_tab_repall 120 30 15 tab "Repair all")
bw_button(bw_tab_info_s 80 28 14 tab "Info")
bw_button(bw_tab_build_s 80 28 14 tab "Build")
bw_button(bw_earn 72 26 13 green "Earn")
bw_button(bw_build 104 44 18 green "Build")
bw_button(bw_ok 104 40 18 green "OK")
bw_button(bw_cancel 104 40 16 red "Cancel")
bw_button(bw_destroy 120 48 18 red "Destroy")
bw_button(bw_repair 120 48 18 green "Repair")
bw_button(bw_repall 140 48 18 green "Repair all")
# The rotate buttons: arrows on the scroll buttons' script.
foreach(state rel pres)
  if(state STREQUAL "rel")
    set(look ${BW_BLUE_REL})
  else()
    set(look ${BW_BLUE_PRES})
  endif()
  zeph_data_gen(gui bw_rot_left_${state}.ebm zeph_panel @SRC@/art/arrow.txt ${PANEL_FONTS} ${look}
                -D TX=8 -D TY=18 -D AX=19 -D AY=10 -D BX=19 -D BY=26 -o @OUT@ --alpha @WORK@/bw_rot_left_${state}_a.ebm)
  zeph_data_gen(gui bw_rot_right_${state}.ebm zeph_panel @SRC@/art/arrow.txt ${PANEL_FONTS} ${look}
                -D TX=20 -D TY=18 -D AX=9 -D AY=10 -D BX=9 -D BY=26 -o @OUT@ --alpha @WORK@/bw_rot_right_${state}_a.ebm)
endforeach()
# A stage's marks: done (a tick on green), current (a dot on gold), to come
# (a dash on grey).
zeph_data_gen(gui bw_stage_done.ebm zeph_panel @SRC@/art/bw_stage.txt ${PANEL_FONTS} -D TOP=6CC46A -D BOTTOM=FFFFFF
              -D EDGE=1B4A1D -D X0=8 -D Y0=14 -D X1=12 -D Y1=19 -D X2=12 -D Y2=19 -D X3=20 -D Y3=9
              -o @OUT@ --alpha @WORK@/bw_stage_done_a.ebm)
zeph_data_gen(gui bw_stage_now.ebm zeph_panel @SRC@/art/bw_stage.txt ${PANEL_FONTS} -D TOP=F2C14E -D BOTTOM=6A4A10
              -D EDGE=6A4A10 -D X0=10 -D Y0=14 -D X1=18 -D Y1=14 -D X2=14 -D Y2=10 -D X3=14 -D Y3=18
              -o @OUT@ --alpha @WORK@/bw_stage_now_a.ebm)
zeph_data_gen(gui bw_stage_todo.ebm zeph_panel @SRC@/art/bw_stage.txt ${PANEL_FONTS} -D TOP=5C646C -D BOTTOM=B8C0C8
              -D EDGE=3A4046 -D X0=9 -D Y0=14 -D X1=19 -D Y1=14 -D X2=9 -D Y2=14 -D X3=19 -D Y3=14
              -o @OUT@ --alpha @WORK@/bw_stage_todo_a.ebm)
