include(corvane.m4m)dnl
dnl
architecture_(sampp,`<timestamp>')

processor_(cpu,P2,link,g0,link,g1)
processor_(cpu,P1,link,g0)
processor_(cpu,P3,link,g0)


connect_(link,L2,P3,g0,P2,g1)
connect_(link,L1,P2,g0,P1,g0)


endarchitecture_