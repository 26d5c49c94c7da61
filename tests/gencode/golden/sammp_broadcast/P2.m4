include(corvane.m4x)dnl
dnl

processor_(cpu,P2,sammp_broadcast,
`<timestamp>')

semaphores_(
  Semaphore_Thread_b0,
  main_s_o_3_empty,
  main_s_o_3_full,
  main_c_o_5_empty,
  main_c_o_5_full)

alloc_(int,main_s_o,2)
alloc_(float,main_c_o,1)


thread_(bus,b0,P2,P1,P3)
  loadFrom_(P1)
  Pre1_(main_s_o_3_empty)
  loop_
    Suc1_(main_s_o_3_empty)
    recv_(main_s_o,cpu,P1,P2)
    Pre0_(main_s_o_3_full)
    Suc1_(main_c_o_5_full)
    send_(main_c_o,cpu,P2,P1)
    Pre0_(main_c_o_5_empty)
  endloop_
  saveUpto_(P1)
endthread_
main_
  spawn_thread_(b0)
  Pre0_(main_c_o_5_empty)
  loop_
    Suc0_(main_s_o_3_full)
    Suc0_(main_c_o_5_empty)
    compute(main_s_o,main_c_o)
    Pre1_(main_s_o_3_empty)
    Pre1_(main_c_o_5_full)
  endloop_
  wait_endthread_(Semaphore_Thread_b0)
endmain_
endprocessor_
