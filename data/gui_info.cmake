# The island's information windows (status, mail, mail sending, speed-up):
# their pictures, bars, icons and buttons, drawn by zeph_panel from the
# scripts in gui/art. Ids 104000..104999 of the gui package (info.ini).
foreach(picture status_bg mail_bg mail_send_bg speedup_bg speedup_bar)
  zeph_data_gen(gui info_${picture}.ebm zeph_panel @SRC@/art/${picture}.txt ${PANEL_FONTS} -o @OUT@)
endforeach()
zeph_data_gen(gui info_mail_send_anim.ebm zeph_panel @SRC@/art/mail_send_anim.txt ${PANEL_FONTS} -o @OUT@)

# The status bars: pollution (smoke), economy (gold), happiness (green).
zeph_data_gen(gui info_bar_pollution.ebm zeph_panel @SRC@/art/status_bar.txt ${PANEL_FONTS}
              -D TOP=B8A48C -D BOTTOM=6E5A46 -o @OUT@)
zeph_data_gen(gui info_bar_economy.ebm zeph_panel @SRC@/art/status_bar.txt ${PANEL_FONTS}
              -D TOP=FFD86A -D BOTTOM=C08A1E -o @OUT@)
zeph_data_gen(gui info_bar_happiness.ebm zeph_panel @SRC@/art/status_bar.txt ${PANEL_FONTS}
              -D TOP=8FE07A -D BOTTOM=2E8B3A -o @OUT@)

# The rank pictures, one per level of the gravity tower (0..5).
set(info_rank_names Settler Villager Builder Engineer Governor Skywright)
set(info_star FFD24A)
set(info_nostar 2A3A50)
foreach(level 0 1 2 3 4 5)
  list(GET info_rank_names ${level} name)
  math(EXPR th "8 + ${level} * 8")
  math(EXPR tt "66 - ${th}")
  set(stars)
  foreach(s 1 2 3 4 5)
    if(s LESS_EQUAL level)
      list(APPEND stars -D S${s}=${info_star})
    else()
      list(APPEND stars -D S${s}=${info_nostar})
    endif()
  endforeach()
  zeph_data_gen(gui info_rank_${level}.ebm zeph_panel @SRC@/art/rank.txt ${PANEL_FONTS} -D TH=${th} -D TT=${tt}
                ${stars} -D NAME=${name} -o @OUT@)
endforeach()

# The mail icons: alert, info and message, unread (bright, a dot) and read
# (dimmed).
function(info_mail_icon name mark body edge mc)
  zeph_data_gen(gui info_ico_${name}_unread.ebm zeph_panel @SRC@/art/mail_icon.txt ${PANEL_FONTS}
                -D BODY=${body} -D EDGE=${edge} -D MARK=${mark} -D MC=${mc} -D DOT=FF4A3A -o @OUT@)
  zeph_data_gen(gui info_ico_${name}_read.ebm zeph_panel @SRC@/art/mail_icon.txt ${PANEL_FONTS}
                -D BODY=5A6678 -D EDGE=3A4658 -D MARK=${mark} -D MC=C8D0DA -D DOT=000000/0 -o @OUT@)
endfunction()
info_mail_icon(alert "!" E8A23A 8C5A14 FFFFFF)
info_mail_icon(info "i" 3D7CC9 1F4E8C FFFFFF)
info_mail_icon(msg "@" F2E8CC 8C7A50 5A4A2A)

# The mail rows: normal and selected.
zeph_data_gen(gui info_mail_row.ebm zeph_panel @SRC@/art/mail_row.txt ${PANEL_FONTS}
              -D TOP=24476E -D BOTTOM=183252 -D EDGE=3A5F88 -o @OUT@)
zeph_data_gen(gui info_mail_row_sel.ebm zeph_panel @SRC@/art/mail_row.txt ${PANEL_FONTS}
              -D TOP=3D7CC9 -D BOTTOM=2A5F9E -D EDGE=D8B25A -o @OUT@)

# The info button (released, pressed) and the labelled delete buttons.
foreach(state rel pres)
  if(state STREQUAL "rel")
    set(look -D TOP=3D7CC9 -D EDGE=0F2A4D -D BY=23)
  else()
    set(look -D TOP=1F4E8C -D EDGE=0F2A4D -D BY=24)
  endif()
  zeph_data_gen(gui info_btn_info_${state}.ebm zeph_panel @SRC@/art/info_btn.txt ${PANEL_FONTS} ${look}
                -o @OUT@ --alpha @WORK@/info_btn_info_${state}_a.ebm)
endforeach()
zeph_dialog_button(info_btn_delete 160 44 17 red "Delete")
zeph_dialog_button(info_btn_delete_all 160 44 17 red "Delete all")
