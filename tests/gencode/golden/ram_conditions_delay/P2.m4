include(corvane.m4x)dnl
dnl

processor_(cpu,P2,app,
`<timestamp>')

semaphores_(
  Semaphore_Thread_g0,
  Semaphore_Thread_s0,
  main_d_o_3_empty,
  main_d_o_3_full)

alloc_(int,main_d_o,1)


shared_(link,s0)
  semaphoresR_(
    _smain_d_o_2_empty,
    _smain_d_o_2_full)

  allocR_(int,_smain_d_o,1)
endshared_

thread_(link,g0,P2,P1)
  loadFrom_(P1)
  loop_
  endloop_
  saveUpto_(P1)
endthread_

thread_(link,s0,P2,P1)
    loop_
    SucR1_(_smain_d_o_2_full)
    Suc1_(main_d_o_3_empty)
    read_(_smain_d_o,main_d_o)
    PreR1_(_smain_d_o_2_empty)
    Pre0_(main_d_o_3_full)
  endloop_
  endthread_
main_
  spawn_thread_(g0)
  spawn_thread_(s0)
  d(main_d_o)
  Pre0_(main_d_o_3_full)
  loop_
    Suc0_(main_d_o_3_full)
    e(main_d_o)
    Pre1_(main_d_o_3_empty)
  endloop_
  wait_endthread_(Semaphore_Thread_g0)
  wait_endthread_(Semaphore_Thread_s0)
endmain_
endprocessor_
