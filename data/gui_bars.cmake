# The island screen's bars: the resources menu's strip and the clock menu's
# panel, hands, centre cap, buttons and date font (gui/bars.ini, ids
# 106000..106999), drawn by zeph_panel from the scripts gui/art/bars_*.txt.
zeph_data_gen(gui bars_res.ebm zeph_panel @SRC@/art/bars_res.txt ${PANEL_FONTS} -o @OUT@
              --alpha @WORK@/bars_res_a.ebm)
zeph_data_gen(gui bars_clock.ebm zeph_panel @SRC@/art/bars_clock.txt ${PANEL_FONTS} -o @OUT@
              --alpha @WORK@/bars_clock_a.ebm)
# Hands at double size (keyed: the clock halves them against its face).
zeph_data_gen(gui bars_hand_hour.ebm zeph_panel @SRC@/art/bars_hand.txt ${PANEL_FONTS}
              -D TAIL=84 -D TIP=32 -D WIDTH=8 -D COLOR=2A2F3A -o @OUT@)
zeph_data_gen(gui bars_hand_minute.ebm zeph_panel @SRC@/art/bars_hand.txt ${PANEL_FONTS}
              -D TAIL=86 -D TIP=16 -D WIDTH=5 -D COLOR=2A2F3A -o @OUT@)
zeph_data_gen(gui bars_hand_second.ebm zeph_panel @SRC@/art/bars_hand.txt ${PANEL_FONTS}
              -D TAIL=90 -D TIP=12 -D WIDTH=2 -D COLOR=C0392B -o @OUT@)
zeph_data_gen(gui bars_center.ebm zeph_panel @SRC@/art/bars_center.txt ${PANEL_FONTS} -o @OUT@)
# The date row's font.
zeph_data_gen(gui bars_font.ebm zeph_font --font ${FONT_DIR}/DejaVuSans-Bold.ttf --size 12 --chars @EN
              -o @OUT@ --alpha @WORK@/bars_font_a.ebm)
# Buttons: released (blue) and pressed (dark blue; the fast-play toggle's
# checked look is amber), each with its alpha image.
foreach(button mail alert status speed time)
  if(button STREQUAL "speed" OR button STREQUAL "time")
    set(size -D W=50 -D H=24 -D IW=48 -D IH=22)
  else()
    set(size -D W=28 -D H=28 -D IW=26 -D IH=26)
  endif()
  if(button STREQUAL "alert")
    set(paper -D PAPER=FFE3DC -D FOLD=C0392B)
  else()
    set(paper -D PAPER=FFFFFF -D FOLD=8899AA)
  endif()
  foreach(state rel pres)
    if(state STREQUAL "rel")
      set(look -D TOP=3D7CC9 -D BOTTOM=1F4E8C -D EDGE=0F2A4D -D MARK=FFFFFF)
    elseif(button STREQUAL "speed")
      set(look -D TOP=E0A23A -D BOTTOM=A8661A -D EDGE=5A3208 -D MARK=FFFFFF)
    else()
      set(look -D TOP=1F4E8C -D BOTTOM=163A6A -D EDGE=0F2A4D -D MARK=D0D8E0)
    endif()
    zeph_data_gen(gui bars_${button}_${state}.ebm zeph_panel @SRC@/art/bars_${button}.txt ${PANEL_FONTS}
                  ${size} ${paper} ${look} -o @OUT@ --alpha @WORK@/bars_${button}_${state}_a.ebm)
  endforeach()
endforeach()
# The empty mailbox: the mail button's envelope in grey.
foreach(state rel pres)
  if(state STREQUAL "rel")
    set(look -D TOP=5A6B7D -D BOTTOM=3A4756 -D EDGE=1F2730)
  else()
    set(look -D TOP=3A4756 -D BOTTOM=2A333D -D EDGE=1F2730)
  endif()
  zeph_data_gen(gui bars_empty_${state}.ebm zeph_panel @SRC@/art/bars_mail.txt ${PANEL_FONTS}
                -D W=28 -D H=28 -D IW=26 -D IH=26 -D PAPER=AAB4BE -D FOLD=6A7682 ${look}
                -o @OUT@ --alpha @WORK@/bars_empty_${state}_a.ebm)
endforeach()
