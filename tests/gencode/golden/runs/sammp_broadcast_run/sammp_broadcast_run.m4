include(corvane.m4m)dnl
dnl
architecture_(sammp_broadcast_run,`<timestamp>')

processor_(cpu,P4,link,l0)
processor_(cpu,P2,bus,b0)
processor_(cpu,P1,bus,b0)
processor_(cpu,P3,link,l0,bus,b0)


connect_(link,L,P3,l0,P4,l0)
connect_(bus,B,P2,b0,P1,b0,P3,b0)


endarchitecture_