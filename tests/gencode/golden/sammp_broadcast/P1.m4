include(corvane.m4x)dnl
dnl

processor_(cpu,P1,sammp_broadcast,
`<timestamp>')

semaphores_(
  Semaphore_Thread_b0,
  main_s_o_1_empty,
  main_s_o_1_full,
  main_c_o_4_empty,
  main_c_o_4_full)

alloc_(int,main_s_o,2)
alloc_(float,main_c_o,1)


thread_(bus,b0,P2,P1,P3)
  loadDnto_(P2,P3,)
  Pre1_(main_c_o_4_empty)
  loop_
    Suc1_(main_s_o_1_full)
    send_(main_s_o,cpu,P1,P3,P2)
    Pre0_(main_s_o_1_empty)
    Suc1_(main_c_o_4_empty)
    recv_(main_c_o,cpu,P2,P1)
    Pre0_(main_c_o_4_full)
  endloop_
  saveFrom_(P2,P3,)
endthread_
main_
  spawn_thread_(b0)
  sense(main_s_o)
  act(main_c_o)
  Pre0_(main_s_o_1_empty)
  loop_
    Suc0_(main_s_o_1_empty)
    sense(main_s_o)
    Pre1_(main_s_o_1_full)
    Suc0_(main_c_o_4_full)
    act(main_c_o)
    Pre1_(main_c_o_4_empty)
  endloop_
  sense(main_s_o)
  act(main_c_o)
  wait_endthread_(Semaphore_Thread_b0)
endmain_
endprocessor_
