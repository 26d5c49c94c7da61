include(corvane.m4x)dnl
dnl

processor_(cpu,P2,sampp,
`<timestamp>')

semaphores_(
  Semaphore_Thread_g0,
  Semaphore_Thread_g1,
  main_s_o_1_empty,
  main_s_o_1_full,
  main_c_o_2_empty,
  main_c_o_2_full)

alloc_(int,main_s_o,4)
alloc_(int,main_c_o,1)


thread_(link,g0,P2,P1)
  loadFrom_(P1,g1)
  Pre1_(main_s_o_1_empty)
  loop_
    Suc1_(main_s_o_1_empty)
    recv_(main_s_o,cpu,P1,P2)
    Pre0_(main_s_o_1_full)
  endloop_
  saveUpto_(P1,g1)
endthread_

thread_(link,g1,P3,P2)
  loadDnto_(P3,g0)
  loop_
    Suc1_(main_c_o_2_full)
    send_(main_c_o,cpu,P2,P3)
    Pre0_(main_c_o_2_empty)
  endloop_
  saveFrom_(P3,g0)
endthread_
main_
  spawn_thread_(g0)
  spawn_thread_(g1)
  Pre0_(main_c_o_2_empty)
  loop_
    Suc0_(main_s_o_1_full)
    Suc0_(main_c_o_2_empty)
    compute(3,main_s_o,main_c_o)
    Pre1_(main_s_o_1_empty)
    Pre1_(main_c_o_2_full)
  endloop_
  wait_endthread_(Semaphore_Thread_g0)
  wait_endthread_(Semaphore_Thread_g1)
endmain_
endprocessor_
