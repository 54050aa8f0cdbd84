# The bubble game's data (orbello): generated bubbles, scenery and drops,
# and its gui package. Included by data/CMakeLists.txt.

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

set(orbello_stores orbello_gui)
foreach(store ${orbello_stores})
  zeph_data_package(${store} ${store}.pak)
endforeach()
