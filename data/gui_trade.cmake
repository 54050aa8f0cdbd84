# The trade windows' art (gui/trade.ini): the exchange's, the detail
# pop-up's and the shop's backgrounds drawn by zeph_panel from gui/art, the
# exchange's arrows, keypad and buttons, the shop's buy button; and the
# goods' exchange pictures in the gameres package. Included by
# data/CMakeLists.txt after zeph_dialog_button and the BLUE_LOOK_* looks.
foreach(picture res_exch_bg shop_bg)
  zeph_data_gen(gui ${picture}.ebm zeph_panel @SRC@/art/${picture}.txt ${PANEL_FONTS} -o @OUT@)
endforeach()
zeph_data_gen(gui res_detail_bg.ebm zeph_panel @SRC@/art/res_detail_bg.txt ${PANEL_FONTS} -o @OUT@
              --alpha @WORK@/res_detail_bg_a.ebm)
foreach(state rel pres)
  set(look ${BLUE_LOOK_${state}})
  zeph_data_gen(gui btn_left_${state}.ebm zeph_panel @SRC@/art/arrow.txt ${PANEL_FONTS} ${look}
                -D TX=8 -D TY=18 -D AX=19 -D AY=9 -D BX=19 -D BY=27 -o @OUT@ --alpha @WORK@/btn_left_${state}_a.ebm)
  zeph_data_gen(gui btn_right_${state}.ebm zeph_panel @SRC@/art/arrow.txt ${PANEL_FONTS} ${look}
                -D TX=20 -D TY=18 -D AX=9 -D AY=9 -D BX=9 -D BY=27 -o @OUT@ --alpha @WORK@/btn_right_${state}_a.ebm)
endforeach()
foreach(digit 0 1 2 3 4 5 6 7 8 9)
  zeph_dialog_button(btn_key${digit} 52 42 20 blue "${digit}")
endforeach()
zeph_dialog_button(btn_key_back 108 42 18 red "Delete")
zeph_dialog_button(btn_exchange 208 56 22 blue "Exchange")
# The shop draws its buy button keyed without alpha: square corners.
foreach(state rel pres)
  zeph_data_gen(gui btn_buy_${state}.ebm zeph_panel @SRC@/art/plain_button.txt ${PANEL_FONTS} ${BLUE_LOOK_${state}}
                -D W=96 -D H=36 -D CX=48 -D BY=24 -D SIZE=16 "-D" "LABEL=Buy" -o @OUT@)
endforeach()
# The goods in the exchange: a 40 x 40 picture of the selection and a
# 24 x 24 icon for the stock lists, both keyed (no alpha image).
foreach(good gold wood brick water)
  zeph_data_gen(gameres exch_${good}.ebm zeph_art resource --state ${good} --size 40x40 -o @OUT@)
  zeph_data_gen(gameres exch_${good}_s.ebm zeph_art resource --state ${good} -o @OUT@)
endforeach()
