include(corvane.m4x)dnl
dnl

processor_(cpu,P2,ram,
`<timestamp>')

semaphores_(
  Semaphore_Thread_l0,
  Semaphore_Thread_s0,
  main_s_o_5_empty,
  main_s_o_5_full,
  main_c_o_2_empty,
  main_c_o_2_full)

alloc_(int,main_c_o,1)
alloc_(int,main_s_o,8)


shared_(shm,s0)
  semaphoresR_(
    _smain_s_o_3_empty,
    _smain_s_o_3_full,
    _smain_s_o_4_empty,
    _smain_s_o_4_full)

  allocR_(int,_smain_s_o,8)
endshared_

thread_(link,l0,P1,P2)
  loadFrom_(P1)
  loop_
    Suc1_(main_c_o_2_full)
    send_(main_c_o,cpu,P2,P1)
    Pre0_(main_c_o_2_empty)
  endloop_
  saveUpto_(P1)
endthread_

thread_(shm,s0,P2,P1,P3)
    Pre1_(main_s_o_5_empty)
  loop_
    SucR1_(_smain_s_o_4_full)
    Suc1_(main_s_o_5_empty)
    read_(_smain_s_o,main_s_o)
    PreR1_(_smain_s_o_4_empty)
    Pre0_(main_s_o_5_full)
  endloop_
  endthread_
main_
  spawn_thread_(l0)
  spawn_thread_(s0)
  Pre0_(main_c_o_2_empty)
  loop_
    Suc0_(main_s_o_5_full)
    Suc0_(main_c_o_2_empty)
    compute(main_s_o,main_c_o)
    Pre1_(main_s_o_5_empty)
    Pre1_(main_c_o_2_full)
  endloop_
  wait_endthread_(Semaphore_Thread_l0)
  wait_endthread_(Semaphore_Thread_s0)
endmain_
endprocessor_
