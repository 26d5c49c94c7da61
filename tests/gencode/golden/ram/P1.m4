include(corvane.m4x)dnl
dnl

processor_(cpu,P1,ram,
`<timestamp>')

semaphores_(
  Semaphore_Thread_l0,
  Semaphore_Thread_s0,
  main_c_o_7_empty,
  main_c_o_7_full,
  main_s_o_1_empty,
  main_s_o_1_full)

alloc_(int,main_s_o,8)
alloc_(int,main_c_o,1)


shared_(shm,s0)
  semaphoresR_(
    _smain_s_o_3_empty,
    _smain_s_o_3_full,
    _smain_s_o_4_empty,
    _smain_s_o_4_full)

  allocR_(int,_smain_s_o,8)
endshared_

thread_(link,l0,P1,P2)
  loadDnto_(P2,)
  Pre1_(main_c_o_7_empty)
  loop_
    Suc1_(main_c_o_7_empty)
    recv_(main_c_o,cpu,P2,P1)
    Pre0_(main_c_o_7_full)
  endloop_
  saveFrom_(P2,)
endthread_

thread_(shm,s0,P2,P1,P3)
  loadDnto_(P3,)
  PreR1_(_smain_s_o_3_empty)
  PreR1_(_smain_s_o_4_empty)
  loop_
    Suc1_(main_s_o_1_full)
    SucR1_(_smain_s_o_3_empty)
    SucR1_(_smain_s_o_4_empty)
    write_(main_s_o,_smain_s_o)
    Pre0_(main_s_o_1_empty)
    PreR1_(_smain_s_o_3_full)
    PreR1_(_smain_s_o_4_full)
  endloop_
  saveFrom_(P3,)
endthread_
main_
  spawn_thread_(l0)
  spawn_thread_(s0)
  sense(main_s_o)
  act(main_c_o)
  Pre0_(main_s_o_1_empty)
  loop_
    Suc0_(main_s_o_1_empty)
    sense(main_s_o)
    Pre1_(main_s_o_1_full)
    Suc0_(main_c_o_7_full)
    act(main_c_o)
    Pre1_(main_c_o_7_empty)
  endloop_
  sense(main_s_o)
  act(main_c_o)
  wait_endthread_(Semaphore_Thread_l0)
  wait_endthread_(Semaphore_Thread_s0)
endmain_
endprocessor_
